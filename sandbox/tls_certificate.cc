// Self-signed certificates for the local HTTPS fakes, made with the OpenSSL 3 API: an EC P-256
// key and a v3 certificate shaped like `openssl req -x509` makes them (CA:TRUE, key
// identifiers) with the subject alternative names a client on this machine checks.
#include "tls_certificate.h"

#include "openssl_handles.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>

namespace seatrelay::sandbox {
namespace {

using platform::Error;
using platform::Expected;

constexpr std::chrono::seconds kValidBefore = std::chrono::hours(1);  // tolerates clock skew
constexpr std::chrono::seconds kValidFor = std::chrono::hours(24 * 7);
constexpr int kSerialBits = 63;

using openssl::Bignum;
using openssl::Bio;
using openssl::Certificate;
using openssl::Extension;
using openssl::Key;
using openssl::KeyContext;

Error openSslFailure(const char* step) {
  return openssl::failure(std::string("could not make the TLS certificate: ") + step);
}

Key makeKey() {
  KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_group_name(context.get(), "P-256") <= 0 ||
      EVP_PKEY_generate(context.get(), &key) <= 0) {
    return nullptr;
  }
  return Key(key);
}

bool addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

// The whole content of a memory BIO.
std::string drain(BIO* bio) {
  std::string text(BIO_ctrl_pending(bio), '\0');
  const int read = BIO_read(bio, text.data(), static_cast<int>(text.size()));
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  return text;
}

}  // namespace

Expected<TlsCertificate> makeSelfSignedCertificate() {
  Key key = makeKey();
  if (!key) {
    return openSslFailure("key generation");
  }

  Certificate certificate(X509_new());
  Bignum serial(BN_new());
  if (!certificate || !serial || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
      BN_rand(serial.get(), kSerialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) == nullptr ||
      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kValidBefore.count()) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidFor.count()) == nullptr ||
      X509_set_pubkey(certificate.get(), key.get()) != 1) {
    return openSslFailure("certificate fields");
  }
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const auto* commonName = reinterpret_cast<const unsigned char*>("localhost");
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, commonName, -1, -1, 0) != 1 ||
      X509_set_issuer_name(certificate.get(), name) != 1) {
    return openSslFailure("certificate name");
  }
  // The subject key identifier first: the authority key identifier is taken from it.
  if (!addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !addExtension(certificate.get(), NID_subject_key_identifier, "hash") ||
      !addExtension(certificate.get(), NID_authority_key_identifier, "keyid:always") ||
      !addExtension(certificate.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")) {
    return openSslFailure("certificate extensions");
  }
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    return openSslFailure("signature");
  }

  Bio certificateBio(BIO_new(BIO_s_mem()));
  Bio keyBio(BIO_new(BIO_s_mem()));
  if (!certificateBio || !keyBio ||
      PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1 ||
      PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
          1) {
    return openSslFailure("PEM encoding");
  }
  return TlsCertificate{drain(certificateBio.get()), drain(keyBio.get())};
}

Expected<TlsCertificateFiles> writeCertificateFiles(const TlsCertificate& certificate,
                                                    const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) {
    return Error{"cannot create " + directory.string() + ": " + error.message()};
  }

  TlsCertificateFiles files{directory / "cert.pem", directory / "key.pem"};
  auto write = [](const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
  };
  if (!write(files.certificate, certificate.certificatePem)) {
    return Error{"cannot write " + files.certificate.string()};
  }
  // Restrict the key file before the key goes into it.
  { std::ofstream create(files.privateKey, std::ios::binary | std::ios::trunc); }
  fs::permissions(files.privateKey, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, error);
  if (error || !write(files.privateKey, certificate.privateKeyPem)) {
    return Error{"cannot write " + files.privateKey.string()};
  }
  return files;
}

}  // namespace seatrelay::sandbox

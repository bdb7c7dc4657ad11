// Loads the PEM certificate and key into OpenSSL objects and hands them to httplib's
// SSLServer, which takes its own references (so ours are freed on return).
#include "tls_server.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>

namespace seatrelay::sandbox {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::unique_ptr<BIO, BioFree> memoryBio(const std::string& pem) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

}  // namespace

platform::Expected<std::unique_ptr<httplib::Server>> makeTlsServer(const TlsCertificate& identity) {
  const auto certificateBio = memoryBio(identity.certificatePem);
  const auto keyBio = memoryBio(identity.privateKeyPem);
  if (!certificateBio || !keyBio) return platform::Error{"cannot read the TLS certificate"};
  std::unique_ptr<X509, X509Free> certificate(
      PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!certificate || !key) return platform::Error{"cannot read the TLS certificate or key"};
  auto server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
  if (!server->is_valid()) return platform::Error{"cannot set up the TLS server"};
  return std::unique_ptr<httplib::Server>(std::move(server));
}

}  // namespace seatrelay::sandbox

// RSA key pairs, PEM reading and RS256 with the OpenSSL 3 API. A PEM that does not read is a
// refused signature, never a prompt: keys are read without a passphrase callback that could
// ask the terminal.
#include "rsa_keys.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <vector>

#include "openssl_handles.h"

namespace seatrelay::sandbox {
namespace {

using openssl::Bio;
using openssl::DigestContext;
using openssl::Key;
using openssl::KeyContext;

// Refuses to read encrypted keys instead of asking for a passphrase.
int noPassphrase(char*, int, int, void*) { return -1; }

platform::Error openSslFailure(const char* step) { return openssl::failure(step); }

// The whole content of a memory BIO.
std::string drain(BIO* bio) {
  std::string text(BIO_ctrl_pending(bio), '\0');
  const int read = BIO_read(bio, text.data(), static_cast<int>(text.size()));
  text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  return text;
}

Key readPublicKey(std::string_view pem) {
  Key key(PEM_read_bio_PUBKEY(openssl::memoryBio(pem).get(), nullptr, noPassphrase, nullptr));
  ERR_clear_error();
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) return nullptr;
  return key;
}

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

platform::Expected<RsaKeyPair> makeRsaKeyPair(int bits) {
  KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* made = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) <= 0 ||
      EVP_PKEY_generate(context.get(), &made) <= 0) {
    return openSslFailure("RSA key generation");
  }
  const Key key(made);
  Bio privateBio(BIO_new(BIO_s_mem()));
  Bio publicBio(BIO_new(BIO_s_mem()));
  if (!privateBio || !publicBio ||
      PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                               nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1) {
    return openSslFailure("RSA key PEM encoding");
  }
  return RsaKeyPair{drain(privateBio.get()), drain(publicBio.get())};
}

bool isRsaPublicKey(std::string_view pem) { return readPublicKey(pem) != nullptr; }

platform::Expected<std::string> signRs256(std::string_view privateKeyPem, std::string_view data) {
  const Key key(PEM_read_bio_PrivateKey(openssl::memoryBio(privateKeyPem).get(), nullptr,
                                        noPassphrase, nullptr));
  if (!key || !EVP_PKEY_is_a(key.get(), "RSA")) return openSslFailure("not an RSA private key");
  DigestContext context(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length, bytes(data), data.size()) != 1) {
    return openSslFailure("RS256 signature");
  }
  std::vector<unsigned char> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length, bytes(data), data.size()) != 1) {
    return openSslFailure("RS256 signature");
  }
  return std::string(signature.begin(), signature.begin() + static_cast<std::ptrdiff_t>(length));
}

bool verifyRs256(std::string_view publicKeyPem, std::string_view data, std::string_view signature) {
  const Key key = readPublicKey(publicKeyPem);
  DigestContext context(EVP_MD_CTX_new());
  const bool valid =
      key && context &&
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(data),
                       data.size()) == 1;
  ERR_clear_error();
  return valid;
}

}  // namespace seatrelay::sandbox

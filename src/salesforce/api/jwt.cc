// RS256 signing with EVP_DigestSign (SHA-256, PKCS#1 v1.5 padding, RSA's default for a key of
// type RSA), and the token's JSON written compactly by the project's JSON writer.
#include "salesforce/api/jwt.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <vector>

#include "platform/encoding.h"
#include "platform/json.h"

namespace seatrelay::salesforce::api {
namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct MdContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Refuses to ask for a passphrase: a run has nobody to answer.
int noPassphrase(char*, int, int, void*) { return 0; }

}  // namespace

platform::Expected<PrivateKey> PrivateKey::fromPem(std::string_view pem) {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return platform::Error{"out of memory"};
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, &noPassphrase, nullptr);
  if (key == nullptr) {
    return platform::Error{"no private key that loads (PEM, not encrypted)"};
  }
  PrivateKey loaded;
  loaded.key_.reset(key, EVP_PKEY_free);
  if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA) {
    return platform::Error{"the private key is not an RSA key (RS256 needs one)"};
  }
  return loaded;
}

platform::Expected<std::string> signedJwt(const JwtClaims& claims, const PrivateKey& key) {
  const json::Value payload = json::Object{
      {"iss", claims.iss}, {"sub", claims.sub}, {"aud", claims.aud}, {"exp", claims.exp}};
  std::string token = platform::base64urlEncode(R"({"alg":"RS256"})");
  token += '.';
  token += platform::base64urlEncode(json::write(payload));

  std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(token.data()), token.size()) != 1) {
    return platform::Error{"the JWT could not be signed"};
  }
  std::vector<unsigned char> signature(length);
  if (EVP_DigestSign(context.get(), signature.data(), &length,
                     reinterpret_cast<const unsigned char*>(token.data()), token.size()) != 1) {
    return platform::Error{"the JWT could not be signed"};
  }
  token += '.';
  token += platform::base64urlEncode(
      std::string_view(reinterpret_cast<const char*>(signature.data()), length));
  return token;
}

}  // namespace seatrelay::salesforce::api

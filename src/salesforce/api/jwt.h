// The assertion of Salesforce's OAuth 2.0 JWT bearer flow: a JSON Web Token (RFC 7519) signed
// RS256 with the private key whose certificate is uploaded to the app. OpenSSL's libcrypto does
// the cryptography; this file only lays out the token.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/expected.h"

// OpenSSL's key type, declared here so that callers need not include OpenSSL.
struct evp_pkey_st;

namespace seatrelay::salesforce::api {

// An RSA private key, loaded once and shared by every sign-in of the run.
class PrivateKey {
 public:
  // Reads a PEM private key (PKCS#8 "PRIVATE KEY" or PKCS#1 "RSA PRIVATE KEY"). Fails for text
  // holding no private key, an encrypted key (nothing may prompt for a passphrase) or a key
  // that is not RSA. Error texts never quote the key.
  static platform::Expected<PrivateKey> fromPem(std::string_view pem);

  evp_pkey_st* get() const { return key_.get(); }

 private:
  std::shared_ptr<evp_pkey_st> key_;
};

// The claims of a bearer assertion.
struct JwtClaims {
  std::string iss;       // the app's client id
  std::string sub;       // the user the run acts as
  std::string aud;       // the authorisation server
  std::int64_t exp = 0;  // expiry, seconds since 1970
};

// The compact token: base64url (no padding) of {"alg":"RS256"}, ".", base64url of
// {"iss":..,"sub":..,"aud":..,"exp":..}, ".", base64url of the RS256 signature of the two.
platform::Expected<std::string> signedJwt(const JwtClaims& claims, const PrivateKey& key);

}  // namespace seatrelay::salesforce::api

// RSA keys as PEM texts and RS256 signatures (RSASSA-PKCS1-v1_5 with SHA-256), all made with
// libcrypto: the fake Salesforce verifies the JSON Web Tokens of the JWT bearer sign-in with
// them, and tests make the key pair that signs those tokens.
#pragma once

#include <string>
#include <string_view>

#include "platform/expected.h"

namespace seatrelay::sandbox {

struct RsaKeyPair {
  std::string privateKeyPem;  // PKCS#8, "-----BEGIN PRIVATE KEY-----", not encrypted
  std::string publicKeyPem;   // SubjectPublicKeyInfo, "-----BEGIN PUBLIC KEY-----"
};

// The size of the keys makeRsaKeyPair() makes unless told otherwise.
inline constexpr int kRsaKeyBits = 2048;

// Makes a new RSA key pair of `bits` bits.
platform::Expected<RsaKeyPair> makeRsaKeyPair(int bits = kRsaKeyBits);

// True when `pem` holds one RSA public key in the "BEGIN PUBLIC KEY" form.
bool isRsaPublicKey(std::string_view pem);

// The RS256 signature of `data` (raw bytes) with the RSA private key in `privateKeyPem`
// (PKCS#8 or traditional form, not encrypted).
platform::Expected<std::string> signRs256(std::string_view privateKeyPem, std::string_view data);

// True when `signature` is the RS256 signature of `data` under the RSA public key in
// `publicKeyPem`; false for any other signature, and when the key does not read as one.
bool verifyRs256(std::string_view publicKeyPem, std::string_view data, std::string_view signature);

}  // namespace seatrelay::sandbox

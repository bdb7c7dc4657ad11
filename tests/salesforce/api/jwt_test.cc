// The private key of the JWT bearer sign-in and the token it signs: which PEM texts load, and a
// token whose header, claims and signature read back as Salesforce checks them.
#include "salesforce/api/jwt.h"

#include <gtest/gtest.h>

#include "codec.h"
#include "platform/json.h"
#include "rsa_keys.h"

namespace seatrelay::salesforce::api {
namespace {

// A traditional ("BEGIN RSA PRIVATE KEY") 512-bit key, small enough to quote.
constexpr const char* kTraditionalRsaKey =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "MIIBOwIBAAJBAK3kkZeRNatYxJnI2ORdOiTe3M+juSRE+EOBwpBUSUfhN1tXEbSg\n"
    "m2mU0J6HlIIUTwcNxk+okUWhazdLhccFwD0CAwEAAQJBAKCltb9hfkSC6HXuMDmg\n"
    "yvN/FF2bMpKISRcMjLOLunt01elEq68cDWKa7Dy3fRbDjOyxG97rteRIhR043Zj0\n"
    "2uECIQDbkhEGGiGACwiSVUt3qZCz7yBJYDnwByrA4BxHA6sYeQIhAMq+aKQienzQ\n"
    "tI94Xk60TxvsXSDtn80UEbsde0hhALzlAiEAyCU2RWSuYsQr9Q+w8gvr7kisGpaP\n"
    "WX9+9j+TJxxt6qkCIBl0NmcE/SPWgBTTI+P1t0jmL/sGWl3A+0jmtqerphARAiBa\n"
    "s6UZFJzxMKrhz5imk3A5CPqmkoMO+zHlAp3HXSimtg==\n"
    "-----END RSA PRIVATE KEY-----\n";
// A P-256 key: loads, but RS256 needs RSA.
constexpr const char* kEcKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgW85YeKw9Dd3q4moT\n"
    "wQ7hTlsgB34rIT9m2hophwBiYjihRANCAAS0FeyqBFjWUWpv3xooWqKJViBjyuJF\n"
    "T5iw6P4rWawwplmrkdb/UYQHEhmSXVzqTAFsoDJfkGXjihfWVbieIF0C\n"
    "-----END PRIVATE KEY-----\n";
// An RSA key encrypted with a passphrase, which a scheduled run cannot type.
constexpr const char* kEncryptedKey =
    "-----BEGIN ENCRYPTED PRIVATE KEY-----\n"
    "MIIBvTBXBgkqhkiG9w0BBQ0wSjApBgkqhkiG9w0BBQwwHAQI3T+lc2zi1BACAggA\n"
    "MAwGCCqGSIb3DQIJBQAwHQYJYIZIAWUDBAECBBBlUGc+FPaA/vdMg8mmNRvQBIIB\n"
    "YNDlwMgMwVNimlPy0OaZI0GBhdN4xdg9AKDyXtqC9/HGyOOB4ddFZKqdjsgZDj9Y\n"
    "oPowvDulLRfYGiJXeUYwEpic8SMUw67LvIVCWPArBSR7XeeuDHIznEK0VYOmMNbF\n"
    "YPJ7zU/dCqtfYs2xfotqloiS6b+U+mDdOql6Msc4pyJA80TxtPhMEOydlkRj8rav\n"
    "snbgn92Y12cyRAqN9mctd8iqJZHKSufOLO+dsK8V++0NjowWD+Gge0e9OBHt/v8x\n"
    "CErcSrB88Cg5U+2ebdL6YpPOlvxU52OPsLYgCnhNErB5RrQQ5gpREZKRjG49pi66\n"
    "yyIhUlGXwrRd9lqs4QTMfLnVrbzsG3rnjoWG7IY9ACHitT/XILv1SX8fkR6VWKGX\n"
    "JGHl8iAjOIiF+PD10PJEomcspJTHCmPudxPIVXrf3r7aC4K+EfN6Qw17f6riEER9\n"
    "T52rgJr6BR95iWMIKBi7fTQ=\n"
    "-----END ENCRYPTED PRIVATE KEY-----\n";

TEST(PrivateKey, LoadsUnencryptedRsaKeysOnly) {
  const auto generated = sandbox::makeRsaKeyPair();
  ASSERT_TRUE(generated.ok());
  struct Case {
    const char* name;
    std::string pem;
    const char* error;  // nullptr: loads
  };
  const Case cases[] = {
      {"PKCS#8", generated->privateKeyPem, nullptr},
      {"traditional RSA", kTraditionalRsaKey, nullptr},
      {"EC", kEcKey, "the private key is not an RSA key (RS256 needs one)"},
      {"encrypted", kEncryptedKey, "no private key that loads (PEM, not encrypted)"},
      {"a public key", generated->publicKeyPem, "no private key that loads (PEM, not encrypted)"},
      {"empty", "", "no private key that loads (PEM, not encrypted)"},
      {"cut short", generated->privateKeyPem.substr(0, 200),
       "no private key that loads (PEM, not encrypted)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto key = PrivateKey::fromPem(c.pem);
    if (c.error == nullptr) {
      EXPECT_TRUE(key.ok()) << key.error();
    } else {
      ASSERT_FALSE(key.ok());
      EXPECT_EQ(key.error(), c.error);
    }
  }
}

TEST(SignedJwt, IsHeaderClaimsAndAnRs256SignatureOfBoth) {
  const auto keys = sandbox::makeRsaKeyPair();
  ASSERT_TRUE(keys.ok());
  const auto key = PrivateKey::fromPem(keys->privateKeyPem);
  ASSERT_TRUE(key.ok());
  const JwtClaims claims{.iss = "3MVG9&id",
                         .sub = "ops@acme.example",
                         .aud = "https://login.salesforce.com",
                         .exp = 1700000180};
  const auto token = signedJwt(claims, *key);
  ASSERT_TRUE(token.ok()) << token.error();
  const std::size_t dot1 = token->find('.');
  const std::size_t dot2 = token->rfind('.');
  ASSERT_NE(dot1, dot2);
  EXPECT_EQ(token->substr(0, dot1), "eyJhbGciOiJSUzI1NiJ9");
  EXPECT_EQ(
      sandbox::base64urlDecode(token->substr(dot1 + 1, dot2 - dot1 - 1)),
      R"({"iss":"3MVG9\u0026id","sub":"ops@acme.example","aud":"https://login.salesforce.com","exp":1700000180})");
  EXPECT_EQ(token->find('='), std::string::npos) << "no padding";
  const auto signature = sandbox::base64urlDecode(token->substr(dot2 + 1));
  ASSERT_TRUE(signature.has_value());
  EXPECT_TRUE(sandbox::verifyRs256(keys->publicKeyPem, token->substr(0, dot2), *signature));
  EXPECT_FALSE(sandbox::verifyRs256(sandbox::makeRsaKeyPair()->publicKeyPem, token->substr(0, dot2),
                                    *signature));
}

}  // namespace
}  // namespace seatrelay::salesforce::api

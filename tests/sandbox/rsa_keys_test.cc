// RSA key pairs as PEM texts and RS256 signatures: the forms a client's key file and a
// scenario's public key take, and signatures that verify only with their own key and data.
#include "rsa_keys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <string>

#include "openssl_handles.h"
#include "sandbox_test_support.h"
#include "tls_certificate.h"

namespace seatrelay::sandbox {
namespace {

TEST(RsaKeys, PairIsPkcs8AndSubjectPublicKeyInfoPem) {
  const RsaKeyPair& pair = testing::testRsaKeys(0);
  EXPECT_EQ(pair.privateKeyPem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  EXPECT_EQ(pair.publicKeyPem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  const openssl::Key key(PEM_read_bio_PrivateKey(openssl::memoryBio(pair.privateKeyPem).get(),
                                                 nullptr, nullptr, nullptr));
  ASSERT_TRUE(key);
  EXPECT_TRUE(EVP_PKEY_is_a(key.get(), "RSA"));
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), kRsaKeyBits);
  EXPECT_NE(pair.publicKeyPem, testing::testRsaKeys(1).publicKeyPem);

  EXPECT_TRUE(isRsaPublicKey(pair.publicKeyPem));
  EXPECT_FALSE(isRsaPublicKey(pair.privateKeyPem));
  EXPECT_FALSE(isRsaPublicKey(""));
  EXPECT_FALSE(isRsaPublicKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"));
  const auto ec = makeSelfSignedCertificate();  // an EC P-256 key, not RSA
  ASSERT_TRUE(ec.ok());
  const openssl::Key ecKey(PEM_read_bio_PrivateKey(openssl::memoryBio(ec->privateKeyPem).get(),
                                                   nullptr, nullptr, nullptr));
  ASSERT_TRUE(ecKey);
  openssl::Bio ecPublic(BIO_new(BIO_s_mem()));
  ASSERT_EQ(PEM_write_bio_PUBKEY(ecPublic.get(), ecKey.get()), 1);
  std::string ecPublicPem(BIO_ctrl_pending(ecPublic.get()), '\0');
  ASSERT_GT(BIO_read(ecPublic.get(), ecPublicPem.data(), static_cast<int>(ecPublicPem.size())), 0);
  EXPECT_EQ(ecPublicPem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
  EXPECT_FALSE(isRsaPublicKey(ecPublicPem));
}

TEST(RsaKeys, SignatureVerifiesOnlyWithItsKeyAndData) {
  const RsaKeyPair& pair = testing::testRsaKeys(0);
  const std::string data = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1In0";
  const auto signature = signRs256(pair.privateKeyPem, data);
  ASSERT_TRUE(signature.ok()) << signature.error();
  EXPECT_EQ(signature->size(), static_cast<std::size_t>(kRsaKeyBits / 8));
  EXPECT_EQ(signRs256(pair.privateKeyPem, data).value(), *signature) << "PKCS#1 v1.5 is stable";

  EXPECT_TRUE(verifyRs256(pair.publicKeyPem, data, *signature));
  EXPECT_FALSE(verifyRs256(testing::testRsaKeys(1).publicKeyPem, data, *signature));
  EXPECT_FALSE(verifyRs256(pair.publicKeyPem, data + "x", *signature));
  std::string flipped = *signature;
  flipped[10] = static_cast<char>(flipped[10] ^ 1);
  EXPECT_FALSE(verifyRs256(pair.publicKeyPem, data, flipped));
  EXPECT_FALSE(verifyRs256("not a key", data, *signature));

  EXPECT_FALSE(signRs256(pair.publicKeyPem, data).ok());
  EXPECT_FALSE(signRs256("", data).ok());
}

}  // namespace
}  // namespace seatrelay::sandbox

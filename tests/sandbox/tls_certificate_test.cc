// The sandbox's self-signed certificate: parseable PEM, names a local client checks, a key
// that belongs to it, and files a TLS server can load.
#include "tls_certificate.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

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

std::unique_ptr<BIO, BioFree> readOnly(const std::string& pem) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

TEST(SelfSignedCertificate, CoversTheLocalNamesAndMatchesItsKey) {
  auto made = makeSelfSignedCertificate();
  ASSERT_TRUE(made.ok()) << made.error();
  std::unique_ptr<X509, X509Free> certificate(
      PEM_read_bio_X509(readOnly(made->certificatePem).get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PrivateKey(readOnly(made->privateKeyPem).get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(certificate);
  ASSERT_TRUE(key);

  EXPECT_EQ(X509_check_host(certificate.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(certificate.get(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(certificate.get(), "example.com", 0, 0, nullptr), 0);
  EXPECT_EQ(X509_check_private_key(certificate.get(), key.get()), 1);
  EXPECT_EQ(X509_verify(certificate.get(), key.get()), 1) << "signed by its own key";
  EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(certificate.get())), 0);
  EXPECT_GT(X509_cmp_current_time(X509_get0_notAfter(certificate.get())), 0);

  auto other = makeSelfSignedCertificate();
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_NE(other->privateKeyPem, made->privateKeyPem) << "a fresh key every time";
}

TEST(SelfSignedCertificate, WritesBothFilesWithAPrivateKeyFile) {
  auto made = makeSelfSignedCertificate();
  ASSERT_TRUE(made.ok()) << made.error();
  const auto directory = std::filesystem::path(::testing::TempDir()) /
                         ("seatrelay-cert-" + std::to_string(getpid())) / "nested";
  auto files = writeCertificateFiles(*made, directory);
  ASSERT_TRUE(files.ok()) << files.error();

  auto contents = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_EQ(contents(files->certificate), made->certificatePem);
  EXPECT_EQ(contents(files->privateKey), made->privateKeyPem);
  const auto keyPermissions = std::filesystem::status(files->privateKey).permissions();
  EXPECT_EQ(
      keyPermissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
      std::filesystem::perms::none);
  std::filesystem::remove_all(directory.parent_path());
}

}  // namespace
}  // namespace seatrelay::sandbox

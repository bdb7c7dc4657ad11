// The sandbox's self-signed certificate: parseable PEM, names a local client checks, a key
// that belongs to it, and files a TLS server can load.
#include "tls_certificate.h"

#include "openssl_handles.h"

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

TEST(SelfSignedCertificate, CoversTheLocalNamesAndMatchesItsKey) {
  auto made = makeSelfSignedCertificate();
  ASSERT_TRUE(made.ok()) << made.error();
  openssl::Certificate certificate(
      PEM_read_bio_X509(openssl::memoryBio(made->certificatePem).get(), nullptr, nullptr, nullptr));
  openssl::Key key(PEM_read_bio_PrivateKey(openssl::memoryBio(made->privateKeyPem).get(), nullptr,
                                           nullptr, nullptr));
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

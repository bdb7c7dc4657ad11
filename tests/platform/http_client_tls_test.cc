// CurlHttpClient over TLS against a local HTTPS server whose self-signed certificate is
// trusted only through SSL_CERT_FILE: verification is on, the environment's trust store is
// honoured, and one TLS connection carries the whole run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <set>

#include "platform/http_client.h"
#include "test_http_servers.h"
#include "tls_certificate.h"

namespace seatrelay::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::chrono::seconds kShortLimit{1};

// Owns a local HTTPS server with a fresh self-signed certificate in a temporary directory.
class HttpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = sandbox::makeSelfSignedCertificate();
    ASSERT_TRUE(made.ok()) << made.error();
    directory_ = std::filesystem::path(::testing::TempDir()) /
                 ("seatrelay-https-" + std::to_string(getpid()));
    auto files = sandbox::writeCertificateFiles(*made, directory_);
    ASSERT_TRUE(files.ok()) << files.error();
    certificateFile_ = files->certificate.string();
    auto server = std::make_unique<httplib::SSLServer>(certificateFile_.c_str(),
                                                       files->privateKey.string().c_str());
    ASSERT_TRUE(server->is_valid());
    server->set_keep_alive_max_count(1000);
    server->Get("/hello", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      ports_.insert(request.remote_port);
      response.set_content("hello over TLS", "text/plain");
    });
    base_ = servers_.serve(std::move(server), "https");
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  size_t connections() {
    std::lock_guard lock(mutex_);
    return ports_.size();
  }

  ScopedEnv noProxy_{"no_proxy", "127.0.0.1,localhost"};
  std::filesystem::path directory_;
  std::string certificateFile_;
  std::string base_;
  std::mutex mutex_;
  std::set<int> ports_;      // client ports seen: one per connection
  TestHttpServers servers_;  // last: stopped before the state its handlers use
};

TEST_F(HttpsTest, TrustsTheCertificateFileOfTheEnvironment) {
  ScopedEnv file("SSL_CERT_FILE", certificateFile_.c_str());
  CurlHttpClient client(kShortLimit);
  for (int i = 0; i < 3; ++i) {
    auto response = client.send({"GET", base_ + "/hello", {}, {}});
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello over TLS");
  }
  EXPECT_EQ(connections(), 1u);
}

TEST_F(HttpsTest, RefusesAServerThatTheTrustStoreDoesNotVouchFor) {
  ScopedEnv file("SSL_CERT_FILE", nullptr);
  ScopedEnv dir("SSL_CERT_DIR", nullptr);
  CurlHttpClient client(kShortLimit);
  auto response = client.send({"GET", base_ + "/hello?sig=SIGNATURE", {}, {}});
  ASSERT_FALSE(response.ok());
  EXPECT_THAT(response.error(), HasSubstr("GET " + base_ + ": "));
  EXPECT_THAT(response.error(), HasSubstr("certificate"));
  EXPECT_THAT(response.error(), Not(HasSubstr("SIGNATURE")));
}

}  // namespace
}  // namespace seatrelay::platform

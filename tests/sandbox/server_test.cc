// The sandbox's life: a free local port, one start, unknown routes, the latency added to every
// service answer, and HTTPS with faults.
#include "server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

TEST(SandboxLifecycle, ServesOnAFreeLocalPortAndStartsOnce) {
  Sandbox first;
  Sandbox second;
  ASSERT_TRUE(first.start().ok());
  ASSERT_TRUE(second.start().ok());
  EXPECT_GT(first.port(), 0);
  EXPECT_NE(first.port(), second.port());
  EXPECT_EQ(first.baseURL(), "http://127.0.0.1:" + std::to_string(first.port()));
  EXPECT_TRUE(first.certificatePem().empty());
  EXPECT_FALSE(first.start().ok());

  // An idle keep-alive connection does not hold up stop().
  httplib::Client client(first.baseURL());
  client.set_keep_alive(true);
  EXPECT_EQ(client.Post("/teams/workflow", "{}", kJsonType)->status, 202);
  first.stop();
  first.stop();
  EXPECT_FALSE(httplib::Client(first.baseURL()).Get("/_sandbox/stats"));
}

TEST(SandboxLifecycle, AnswersUnknownRoutesWith404AndLogsThem) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  // "/" is the search cluster's info (search_compatibility_test.cc).
  for (const char* path :
       {"/no-such-service", "/endCustomer/details", "/techdata-subs/_doc", "/teams"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(client.Get(path)->status, 404);
  }
  EXPECT_EQ(client.Delete("/techdata-subs/_doc/1")->status, 404);
  EXPECT_EQ(sandbox.requests().requestCount(), 5u);
}

// The status line of what `request` gets from 127.0.0.1:`port`, read within a second; empty
// when nothing comes.
std::string statusLineOf(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const timeval wait{.tv_sec = 1, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) answer.assign(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

// `curl -X POST` without data sends neither Content-Length nor a body: answered at once, as a
// request without a body, where no body is needed.
TEST(SandboxLifecycle, APostWithoutABodyIsAnsweredAtOnce) {
  Sandbox sandbox;
  ASSERT_TRUE(sandbox.start().ok());
  EXPECT_EQ(statusLineOf(sandbox.port(), "POST /_sandbox/reset HTTP/1.1\r\nHost: x\r\n\r\n"),
            "HTTP/1.1 200 OK");
  EXPECT_EQ(statusLineOf(sandbox.port(),
                         "POST /_search/scroll?scroll=1m&scroll_id=none HTTP/1.1\r\nHost: x\r\n"
                         "Authorization: Basic ZWxhc3RpYzpzYW5kYm94LXBhc3N3b3Jk\r\n\r\n"),
            "HTTP/1.1 404 Not Found")
      << "an unknown scroll, as Elasticsearch answers it";
  EXPECT_EQ(sandbox.requests().requestCount(), 1u);
}

TEST(SandboxLatency, DelaysEveryServiceAnswerByAtLeastTheLatency) {
  using std::chrono::milliseconds;
  Scenario scenario;
  scenario.latency = milliseconds(120);
  Sandbox sandbox(std::move(scenario));
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const auto took = [](const std::function<httplib::Result()>& request) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(request());
    return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  };
  const std::function<httplib::Result()> requests[] = {
      [&] { return client.Post("/teams/workflow", "{}", kJsonType); },
      [&] { return client.Get("/services/data/v51.0/query?q=SELECT%20Id%20FROM%20X"); },
      [&] { return client.Get("/endCustomer/details/1"); },
      [&] { return client.Get("/no/such/route"); },
  };
  for (const auto& request : requests) EXPECT_GE(took(request).count(), 120);
  EXPECT_EQ(sandbox.requests().requestCount(), 4u);

  sandbox.setLatency(milliseconds(250));
  EXPECT_EQ(sandbox.latency(), milliseconds(250));
  EXPECT_GE(took(requests[0]).count(), 250);
}

class TlsSandboxTest : public testing::SandboxTest {
 protected:
  void SetUp() override {
    start({}, true);
    certificateFile_ = ::testing::TempDir() + "sandbox-cert-" + std::to_string(getpid()) + ".pem";
    std::ofstream(certificateFile_) << sandbox_->certificatePem();
  }
  void TearDown() override { std::remove(certificateFile_.c_str()); }

  std::unique_ptr<httplib::Client> trustingClient() const {
    auto c = client();
    c->set_ca_cert_path(certificateFile_);
    c->enable_server_certificate_verification(true);
    return c;
  }

  std::string certificateFile_;
};

TEST_F(TlsSandboxTest, ServesHttpsWithACertificateTheClientCanVerify) {
  EXPECT_EQ(sandbox_->baseURL().rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_NE(sandbox_->certificatePem().find("BEGIN CERTIFICATE"), std::string::npos);
  const auto result = trustingClient()->Post("/teams/connector", R"({"text":"t"})", kJsonType);
  ASSERT_TRUE(result) << httplib::to_string(result.error());
  EXPECT_EQ(result->body, "1");

  auto distrustful = client();
  distrustful->set_ca_cert_path("/nonexistent/ca.pem");
  distrustful->enable_server_certificate_verification(true);
  EXPECT_FALSE(distrustful->Post("/teams/connector", R"({"text":"t"})", kJsonType));
}

TEST_F(TlsSandboxTest, FaultsThatCloseTheConnectionWorkOverTls) {
  Fault drop;
  drop.path = "/teams/connector";
  drop.action = FaultAction::Drop;
  drop.nth = 1;
  Fault cut = drop;
  cut.path = "/endCustomer/details/1";
  cut.action = FaultAction::Cut;
  sandbox_->faults().set({drop, cut});

  EXPECT_FALSE(trustingClient()->Post("/teams/connector", R"({"text":"t"})", kJsonType));
  EXPECT_FALSE(trustingClient()->Get("/endCustomer/details/1", goodHeaders()));
  // The server lives on.
  EXPECT_EQ(trustingClient()->Post("/teams/connector", R"({"text":"t"})", kJsonType)->body, "1");
  EXPECT_EQ(sandbox_->requests().requestCount(), 3u);
}

}  // namespace
}  // namespace seatrelay::sandbox

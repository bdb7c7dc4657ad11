// What the transport does when a kept-alive connection is reset after a request went out and
// before any answer came back: a Repeat::Safe request is sent again on a fresh connection, any
// other is a transport failure and reaches the service exactly once.
#include <gtest/gtest.h>

#include <memory>

#include "platform/http_client.h"
#include "server.h"

namespace seatrelay::platform {
namespace {

constexpr const char* kMessage = R"({"title":"t","text":"x"})";

class HttpClientResendTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_TRUE(sandbox_.start().ok()); }

  Expected<HttpResponse> post(bool safe) {
    return http_.send({.method = "POST",
                       .url = sandbox_.baseURL() + "/teams/connector",
                       .headers = {{"Content-Type", "application/json"}},
                       .body = kMessage,
                       .repeat = safe ? Repeat::Safe : Repeat::Never});
  }

  sandbox::Sandbox sandbox_;
  CurlHttpClient http_{std::chrono::seconds(10)};
};

TEST_P(HttpClientResendTest, ResendsOnlyASafeRequestAfterALostAnswer) {
  const bool safe = GetParam();
  // The first request opens the connection that the second one reuses.
  ASSERT_TRUE(post(safe).ok());
  sandbox::Fault lost;
  lost.path = "/teams/connector";
  lost.nth = 1;  // counted from when the fault is added
  lost.action = sandbox::FaultAction::LostAnswer;
  sandbox_.faults().add(lost);

  const Expected<HttpResponse> second = post(safe);

  if (safe) {
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second->body, "1");
    EXPECT_EQ(sandbox_.requests().requestCount(), 3u) << "sent again on a fresh connection";
    EXPECT_EQ(sandbox_.teamsMessages().size(), 3u);
  } else {
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), "POST " + sandbox_.baseURL() +
                                  ": the connection was lost after the request was sent and "
                                  "before any answer; not sent again, so whether the service "
                                  "carried it out is unknown");
    EXPECT_EQ(sandbox_.requests().requestCount(), 2u) << "never sent twice";
    EXPECT_EQ(sandbox_.teamsMessages().size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, HttpClientResendTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "safe" : "never";
                         });

TEST(HttpClientResend, AFreshConnectionStillCarriesARequestWhoseBytesNeverLeft) {
  sandbox::Sandbox sandbox;
  ASSERT_TRUE(sandbox.start().ok());
  CurlHttpClient http(std::chrono::seconds(10));
  auto first = http.send({.method = "POST",
                          .url = sandbox.baseURL() + "/teams/connector",
                          .headers = {{"Content-Type", "application/json"}},
                          .body = kMessage});
  ASSERT_TRUE(first.ok()) << first.error();
  // The server closes the kept-alive connection while it is idle: the next request finds it
  // dead before anything is sent and goes out on a new one.
  ASSERT_EQ(sandbox.closeConnections(), 1u);
  auto second = http.send({.method = "POST",
                           .url = sandbox.baseURL() + "/teams/connector",
                           .headers = {{"Content-Type", "application/json"}},
                           .body = kMessage});
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(sandbox.teamsMessages().size(), 2u);
  EXPECT_EQ(sandbox.requests().connectionCount(), 2u);
}

}  // namespace
}  // namespace seatrelay::platform

// The retry layer: which requests and failures are tried again, the waits (Retry-After, the
// doubling wait and its jitter), the warning lines, and what is never repeated, against real
// HTTP servers on 127.0.0.1.
#include "platform/retry_http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "support/service_test.h"
#include "test_clock.h"
#include "test_http_servers.h"

namespace seatrelay::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

Expected<HttpResponse> answered(long status) { return HttpResponse{.status = status}; }
Expected<HttpResponse> transportFailure(bool transient) {
  return Error{.message = "POST http://h: Connection refused", .transient = transient};
}

TEST(ShouldRetry, FollowsWhatEachRequestMaySafelyRepeat) {
  const HttpRequest get{.method = "GET", .url = "http://h/x"};
  const HttpRequest put{.method = "PUT", .url = "http://h/x", .repeat = Repeat::Safe};
  const HttpRequest create{.method = "POST", .url = "http://h/x", .repeat = Repeat::IfRefused};
  const HttpRequest post{.method = "POST", .url = "http://h/x", .repeat = Repeat::Never};
  struct Case {
    const char* name;
    const HttpRequest& request;
    Expected<HttpResponse> outcome;
    bool retried;
  };
  const Case cases[] = {
      {"GET after 503", get, answered(503), true},
      {"GET after 408", get, answered(408), true},
      {"GET after 502", get, answered(502), true},
      {"GET after 504", get, answered(504), true},
      {"GET after 429", get, answered(429), true},
      {"GET after 500", get, answered(500), false},
      {"GET after 404", get, answered(404), false},
      {"GET after 200", get, answered(200), false},
      {"GET after a reset connection", get, transportFailure(true), true},
      {"GET after a certificate failure", get, transportFailure(false), false},
      {"PUT after 504", put, answered(504), true},
      {"PUT after a time limit", put, transportFailure(true), true},
      {"create after 429", create, answered(429), true},
      {"create after 503", create, answered(503), true},
      {"create after 502", create, answered(502), false},
      {"create after a lost connection", create, transportFailure(true), false},
      {"webhook post after 503", post, answered(503), false},
      {"webhook post after a lost connection", post, transportFailure(true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shouldRetry(c.request, c.outcome), c.retried);
  }
}

TEST(RetryWait, FollowsRetryAfterElseDoublesWithJitter) {
  const auto now =
      std::chrono::system_clock::from_time_t(1700000000);  // Tue, 14 Nov 2023 22:13:20 GMT
  struct Case {
    const char* name;
    int failedAttempts;
    const char* retryAfter;
    double jitter;
    milliseconds wait;
  };
  const Case cases[] = {
      {"first wait", 1, "", 0.0, seconds(1)},
      {"second wait", 2, "", 0.0, seconds(2)},
      {"third wait", 3, "", 0.0, seconds(4)},
      {"capped at a minute", 8, "", 0.0, seconds(60)},
      {"jitter up", 1, "", 1.0, milliseconds(1200)},
      {"jitter down", 2, "", -1.0, milliseconds(1600)},
      {"capped before jitter", 10, "", 1.0, seconds(72)},
      {"Retry-After seconds", 1, "7", 1.0, seconds(7)},
      {"Retry-After zero", 3, "0", 0.0, seconds(0)},
      {"Retry-After capped", 1, "3600", 0.0, seconds(120)},
      {"Retry-After huge", 1, "99999999999999999999", 0.0, seconds(120)},
      {"Retry-After date", 1, "Tue, 14 Nov 2023 22:13:50 GMT", 0.0, seconds(30)},
      {"Retry-After date passed", 1, "Tue, 14 Nov 2023 22:00:00 GMT", 0.0, seconds(0)},
      {"Retry-After date far", 1, "Wed, 15 Nov 2023 22:13:20 GMT", 0.0, seconds(120)},
      {"Retry-After unreadable", 2, "soon", 0.0, seconds(2)},
      {"Retry-After negative", 2, "-5", 0.0, seconds(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(retryWait(c.failedAttempts, c.retryAfter, c.jitter, now), c.wait);
  }
}

// A server answering from a script: each request of a path takes the next status (the last one
// repeats), with an optional Retry-After.
class RetryHttpClientTest : public ::testing::Test {
 protected:
  std::string serve(std::vector<int> statuses, std::string retryAfter = "") {
    auto server = std::make_unique<httplib::Server>();
    auto answer = [this, statuses, retryAfter](const httplib::Request&, httplib::Response& r) {
      const std::size_t n = calls_++;
      r.status = statuses[std::min(n, statuses.size() - 1)];
      if (r.status != 200 && !retryAfter.empty()) r.set_header("Retry-After", retryAfter);
      r.set_content(r.status == 200 ? "done" : "busy", "text/plain");
    };
    server->Get("/x", answer).Put("/x", answer).Post("/x", answer);
    return servers_.serve(std::move(server));
  }

  // Sends through a retry layer that records its waits instead of sleeping; keeps the console.
  Expected<HttpResponse> send(const HttpRequest& request, int retries) {
    RetryHttpClient client(
        curl_, retries, clock_, [this](milliseconds wait) { waits_.push_back(wait); },
        [] { return 0.0; });
    Expected<HttpResponse> outcome = Error{"not sent"};
    ::testing::internal::CaptureStdout();
    outcome = client.send(request);
    warnings_ = testing::linesWithoutTimes(::testing::internal::GetCapturedStdout());
    return outcome;
  }

  void SetUp() override { console().setLevel(LogLevel::Debug); }
  void TearDown() override { console().setLevel(LogLevel::Info); }

  ScopedEnv noProxy_{"no_proxy", "127.0.0.1,localhost"};
  TestHttpServers servers_;
  CurlHttpClient curl_{seconds(5)};
  FixedClock clock_{"2024-03-01 10:00:00"};
  std::atomic<std::size_t> calls_{0};
  std::vector<milliseconds> waits_;
  std::vector<std::string> warnings_;
};

TEST_F(RetryHttpClientTest, RetriesUntilAnAnswerGoesThroughWithOneWarningEach) {
  const std::string base = serve({503, 502, 200});
  const auto outcome = send({.method = "PUT",
                             .url = base + "/x?sig=SECRET",
                             .body = "{}",
                             .repeat = Repeat::Safe,
                             .purpose = "the document write"},
                            3);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->body, "done");
  EXPECT_EQ(calls_, 3u);
  EXPECT_EQ(waits_, (std::vector<milliseconds>{seconds(1), seconds(2)}));
  EXPECT_EQ(warnings_,
            (std::vector<std::string>{"[WARN] Retrying the document write after status 503 from " +
                                          base + ": attempt 2 of 4 in 1.0 s",
                                      "[WARN] Retrying the document write after status 502 from " +
                                          base + ": attempt 3 of 4 in 2.0 s"}));
}

TEST_F(RetryHttpClientTest, HonoursRetryAfterAndGivesBackTheLastAnswerWhenAttemptsRunOut) {
  const std::string base = serve({429}, "3");
  const auto outcome = send({.method = "GET", .url = base + "/x"}, 2);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->status, 429);
  EXPECT_EQ(outcome->body, "busy");
  EXPECT_EQ(calls_, 3u);
  EXPECT_EQ(waits_, (std::vector<milliseconds>{seconds(3), seconds(3)}));
  ASSERT_EQ(warnings_.size(), 2u);
  EXPECT_EQ(warnings_[1], "[WARN] Retrying the GET request after status 429 from " + base +
                              ": attempt 3 of 3 in 3.0 s");
}

TEST_F(RetryHttpClientTest, NeverRepeatsWhatWouldWriteTwice) {
  const std::string base = serve({502, 200});
  const auto create =
      send({.method = "POST", .url = base + "/x", .body = "{}", .repeat = Repeat::IfRefused}, 3);
  EXPECT_EQ(create->status, 502) << "a create is repeated after 429 or 503 only";
  const auto webhook =
      send({.method = "POST", .url = base + "/x", .body = "{}", .repeat = Repeat::Never}, 3);
  EXPECT_EQ(webhook->status, 200);
  EXPECT_EQ(calls_, 2u);
  EXPECT_TRUE(waits_.empty());
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(RetryHttpClientTest, RetriesATransportFailureOfASafeRequestOnly) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x?sig=SECRET";
  const auto get = send({.method = "GET", .url = url, .purpose = "a Tech Data page request"}, 1);
  ASSERT_FALSE(get.ok());
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      warnings_[0], std::regex(R"(\[WARN\] Retrying a Tech Data page request after a failure )"
                               R"(\(GET http://127\.0\.0\.1:\d+: .*\): attempt 2 of 2 in 1\.0 s)")))
      << warnings_[0];
  EXPECT_EQ(warnings_[0].find("SECRET"), std::string::npos);

  const auto create =
      send({.method = "POST", .url = url, .body = "{}", .repeat = Repeat::IfRefused}, 3);
  ASSERT_FALSE(create.ok());
  EXPECT_TRUE(warnings_.empty()) << "the outcome of a create that got no answer is unknown";
}

}  // namespace
}  // namespace seatrelay::platform

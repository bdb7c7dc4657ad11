// The request pool against a real server on 127.0.0.1 that answers slowly and counts the
// requests it serves at once: the limit holds, requests do go side by side, a 429 halves the
// limit once for the requests sent under it, and stopStarting() drops what was not started.
#include "platform/request_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/http_client.h"
#include "test_http_servers.h"

namespace seatrelay::platform {
namespace {

// Long enough for requests sent together to overlap in the server; the count of simultaneous
// requests rests on this.
constexpr std::chrono::milliseconds kAnswerTime{40};

class RequestPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = std::make_unique<httplib::Server>();
    server->Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
      // The count includes this request, so a request served alone sees 1.
      const int now = ++serving_;
      int seen = most_.load();
      // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends once
      // the value is stored or another thread has stored one at least as high.
      while (now > seen && !most_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(kAnswerTime);
      // Counted down before the answer goes out. Otherwise the pool could start its next request
      // while this one still counted, and the maximum would pass the limit.
      --serving_;
      // The exchange clears the flag as it reads it, so one request gets the 429 and the following
      // ones get 200.
      response.status = tooMany_.exchange(false) ? 429 : 200;
      response.set_content("ok", "text/plain");
    });
    url_ = servers_.serve(std::move(server)) + "/slow";
  }

  RequestPool::ClientMaker clients() {
    return [](std::function<void(long)> onStatus) -> std::unique_ptr<HttpClient> {
      // The status hook sits under any retry layer; here there is none.
      struct Watched final : HttpClient {
        CurlHttpClient curl{std::chrono::seconds(5)};
        std::function<void(long)> onStatus;
        Expected<HttpResponse> send(const HttpRequest& request) override {
          auto answer = curl.send(request);
          // Only an answer has a status to report; a failed transfer is returned without calling
          // the hook.
          if (answer) onStatus(answer->status);
          return answer;
        }
      };
      auto client = std::make_unique<Watched>();
      // The hook is set before the client is handed out, since send() calls it without checking
      // that it is set.
      client->onStatus = std::move(onStatus);
      return client;
    };
  }

  HttpRequest get() const { return {.method = "GET", .url = url_, .repeat = Repeat::Safe}; }

  TestHttpServers servers_;
  std::string url_;
  std::atomic<int> serving_{0};
  std::atomic<int> most_{0};
  std::atomic<bool> tooMany_{false};
};

TEST_F(RequestPoolTest, KeepsUpToItsLimitInFlightAndAnswersEachRequest) {
  RequestPool pool("Test", 3, clients());
  std::vector<std::future<Expected<HttpResponse>>> answers;
  // The requests are submitted before the first wait; waiting for each in turn would keep them
  // from overlapping.
  for (int i = 0; i < 12; ++i) answers.push_back(pool.submit(get()));
  for (auto& answer : answers) {
    const auto outcome = answer.get();
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->status, 200);
    EXPECT_EQ(outcome->body, "ok");
  }
  EXPECT_LE(most_.load(), 3);
  // Two is enough to prove overlap; demanding the full three would depend on thread timing.
  EXPECT_GE(most_.load(), 2) << "requests never went side by side";
}

TEST_F(RequestPoolTest, A429HalvesTheLimitOnceForTheRequestsSentUnderIt) {
  RequestPool pool("Test", 8, clients());
  tooMany_ = true;
  // Waiting for the answer first means the 429 has passed through the hook before the limit is
  // read: 8 becomes 4.
  EXPECT_EQ(pool.submit(get()).get()->status, 429);
  EXPECT_EQ(pool.limit(), 4);
  // Starts the maximum afresh, so it covers only requests sent under the halved limit.
  most_ = 0;
  std::vector<std::future<Expected<HttpResponse>>> answers;
  for (int i = 0; i < 12; ++i) answers.push_back(pool.submit(get()));
  for (auto& answer : answers) EXPECT_TRUE(answer.get().ok());
  EXPECT_LE(most_.load(), 4);
}

TEST_F(RequestPoolTest, DrainWaitsForTasksAndStopStartingDropsTheOthers) {
  RequestPool pool("Test", 1, clients());
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) {
    // The tasks refer to ran and the fixture by reference, so they must finish before the test
    // ends; drain() waits for that.
    pool.run([&](HttpClient& client) {
      (void)client.send(get());
      ++ran;
    });
  }
  pool.drain();
  EXPECT_EQ(ran.load(), 3);

  std::vector<std::future<Expected<HttpResponse>>> answers;
  for (int i = 0; i < 5; ++i) answers.push_back(pool.submit(get()));
  while (serving_.load() == 0) std::this_thread::yield();  // the first is under way
  // With a limit of one and the first request in the server, the others are still queued and can
  // be dropped.
  pool.stopStarting();
  pool.drain();
  int answered = 0;
  for (auto& answer : answers) {
    // The future of a dropped request throws future_error instead of giving a result, so only
    // answered requests are counted.
    try {
      (void)answer.get();
      ++answered;
    } catch (const std::future_error&) {
    }
  }
  // The request that was under way is still answered. The exact number is left open, since another
  // may have started before the stop.
  EXPECT_GE(answered, 1);
  EXPECT_LT(answered, 5);
}

}  // namespace
}  // namespace seatrelay::platform

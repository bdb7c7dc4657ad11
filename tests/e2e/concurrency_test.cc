// Requests in flight side by side (HTTP_CONCURRENCY). As a property: for generated scenarios
// (several pages, keys met again under another customer, creates then updates, accents), a run
// with 2 or 8 requests in flight leaves the same records and documents and writes the same
// lines in the same order as a run with one, in single and bulk mode. Then: a page refused
// while later pages are in flight stops the run as with one; a 429 halves the limit; each
// service sees no more connections than the limit, and bulk mode's licence batches leave on
// Salesforce's own pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "e2e/generated_scenario.h"
#include "e2e/run_fixture.h"
#include "generated_pages.h"

namespace seatrelay::e2e {
namespace {

// Every answer this late, so that requests asked for ahead are still in flight when the run
// reads the one before them.
constexpr std::chrono::milliseconds kAnswerDelay{15};

// The lines a run writes, but the closing line of its duration, which no two runs share, and
// with the sandbox's port left out.
std::vector<std::string> linesToCompare(std::vector<std::string> lines) {
  std::erase_if(lines, [](const std::string& line) {
    return line.find("Durée") != std::string::npos || line.find("Duration") != std::string::npos;
  });
  const std::regex port(R"(127\.0\.0\.1:\d+)");
  for (std::string& line : lines) line = std::regex_replace(line, port, "127.0.0.1:PORT");
  return lines;
}

class ConcurrencyTest : public RunTest {
 protected:
  void SetUp() override {
    withIndexTemplate();
    scenario_.latency = kAnswerDelay;
  }

  struct Outcome {
    int exitStatus = 0;
    std::string held;
    std::vector<std::string> lines;
  };

  Outcome runOver(const Generated& g, const std::map<std::string, std::string>& settings) {
    start(g.endCustomerPages, g.subscriptionPages, g.licences);
    runProgram(settings);
    return {result_.exitStatus, heldText(sandbox()), linesToCompare(out())};
  }

  // Distinct connections that carried requests whose target starts with `prefix`.
  std::size_t connectionsTo(const std::string& prefix) {
    std::set<std::uint64_t> connections;
    for (const sandbox::LoggedRequest& request : sandbox().requests().entries()) {
      if (request.target.starts_with(prefix)) connections.insert(request.connection);
    }
    return connections.size();
  }
};

TEST_F(ConcurrencyTest, ARunWithRequestsInFlightEndsAsARunWithOne) {
  for (const std::string mode : {"single", "bulk"}) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(mode + " mode, seed " + std::to_string(seed));
      const Generated g = generate(seed);
      const Outcome one = runOver(g, {{"SYNC_MODE", mode}});
      ASSERT_EQ(one.exitStatus, 0) << result_.out << result_.err;
      for (const std::string concurrency : {"2", "8"}) {
        SCOPED_TRACE("HTTP_CONCURRENCY=" + concurrency);
        const Outcome several =
            runOver(g, {{"SYNC_MODE", mode}, {"HTTP_CONCURRENCY", concurrency}});
        ASSERT_EQ(several.exitStatus, 0) << result_.out << result_.err;
        EXPECT_EQ(several.held, one.held);
        EXPECT_EQ(several.lines, one.lines);
      }
    }
  }
}

// Enough subscriptions for several batches of each kind, so that document batches wait for
// creates under way: 1,200 subscriptions, a licence record for every second Microsoft key.
TEST_F(ConcurrencyTest, BulkBatchesUnderWayLeaveWhatARunWithOneLeaves) {
  scenario_.techdata.generate = sandbox::Generation{24, 50, 0.75, 10, 20};
  scenario_.salesforce.records.clear();
  std::int64_t microsoft = 0;
  for (std::int64_t c = 0; c < 24; ++c) {
    for (std::int64_t n = 0; n < 50; ++n) {
      if (!sandbox::generatedIsMicrosoft(*scenario_.techdata.generate, c, n)) continue;
      if (microsoft++ % 2 == 0) {
        scenario_.salesforce.records.push_back(
            licence(sandbox::generatedSubscriptionKey(c, n), "001sb0000000042AAA"));
      }
    }
  }
  std::string one;
  for (const std::string concurrency : {"1", "8"}) {
    SCOPED_TRACE("HTTP_CONCURRENCY=" + concurrency);
    startWith(scenario_);
    runProgram({{"SYNC_MODE", "bulk"}, {"HTTP_CONCURRENCY", concurrency}});
    ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
    const std::array<std::int64_t, 3> counts = closingCounts(out());
    const auto records = static_cast<std::int64_t>(scenario_.salesforce.records.size());
    EXPECT_GT(records, 400);
    EXPECT_EQ(counts[0], microsoft - records) << "created";
    EXPECT_EQ(counts[1] + counts[2], records) << "updated and unchanged";
    if (one.empty()) {
      one = heldText(sandbox());
    } else {
      EXPECT_EQ(heldText(sandbox()), one);
    }
  }
}

TEST_F(ConcurrencyTest, APageRefusedWhileLaterPagesAreInFlightStopsAsWithOne) {
  const Generated g = generate(7, /*distinctKeys=*/true);
  const auto refuseSecondCustomer = [this] {
    sandbox().faults().add(testing::statusFault("GET", "/order/subscriptions/endCustomerIds/C1/1",
                                                500, R"({"error":"down"})"));
  };
  for (const std::string mode : {"single", "bulk"}) {
    SCOPED_TRACE(mode + " mode");
    start(g.endCustomerPages, g.subscriptionPages, g.licences);
    refuseSecondCustomer();
    runProgram({{"SYNC_MODE", mode}});
    const Outcome one{result_.exitStatus, heldText(sandbox()), linesToCompare(out())};
    ASSERT_EQ(one.exitStatus, 1);

    start(g.endCustomerPages, g.subscriptionPages, g.licences);
    refuseSecondCustomer();
    runProgram({{"SYNC_MODE", mode}, {"HTTP_CONCURRENCY", "8"}});
    EXPECT_EQ(result_.exitStatus, 1);
    EXPECT_EQ(heldText(sandbox()), one.held);
    EXPECT_EQ(linesToCompare(out()), one.lines);
  }
}

TEST_F(ConcurrencyTest, A429HalvesTheLimitForTheRestOfTheRun) {
  const Generated g = generate(3);
  start(g.endCustomerPages, g.subscriptionPages, g.licences);
  sandbox::Fault tooMany = testing::statusFault("GET", "/order/subscriptions/endCustomerIds/C1/1",
                                                429, R"({"error":"slow down"})");
  tooMany.nth = 1;  // the first time only: the retry gets the page
  sandbox().faults().add(tooMany);
  runProgram({{"HTTP_CONCURRENCY", "8"}, {"HTTP_RETRIES", "1"}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  const auto lines = out();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("answered 429") != std::string::npos;
                          }),
            1);
  EXPECT_TRUE(contains(lines,
                       "[WARN] Tech Data answered 429 (too many requests): at most 4 requests in "
                       "flight to it for the rest of the run"))
      << result_.out;
}

TEST_F(ConcurrencyTest, EachServiceSeesAtMostTheLimitOfConnections) {
  const Generated g = generate(11, /*distinctKeys=*/true);
  start(g.endCustomerPages, g.subscriptionPages, g.licences);
  runProgram({{"SYNC_MODE", "bulk"}, {"HTTP_CONCURRENCY", "2"}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  // The pages go through the pool's two connections; the token through the run's own.
  EXPECT_LE(connectionsTo("/order/subscriptions/"), 2u);
  EXPECT_GE(connectionsTo("/order/subscriptions/"), 1u);
  EXPECT_LE(connectionsTo("/_bulk"), 2u);
  // The licence batches go through Salesforce's pool (one worker: the run's own connection
  // carried the sign-in and the licence query).
  std::set<std::uint64_t> query;
  std::set<std::uint64_t> batches;
  for (const sandbox::LoggedRequest& request : sandbox().requests().entries()) {
    if (request.target.starts_with("/services/data/v51.0/query")) query.insert(request.connection);
    if (request.target.starts_with("/services/data/v51.0/composite/")) {
      batches.insert(request.connection);
    }
  }
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_FALSE(query.contains(*batches.begin()));
}

}  // namespace
}  // namespace seatrelay::e2e

// A run stopped by SIGTERM (systemd's stop, a shutdown) or SIGINT (Ctrl-C), end to end: it stops
// at its next safe point, says why, leaves its record and its notice, releases its lock and
// exits 143 or 130; a second signal ends it at once; a closed standard output does not end it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/run_lock.h"
#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

class SignalTest : public RunTest {
 protected:
  // A and B; A-1 and B-1 have no licence record.
  void SetUp() override {
    start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a")},
                                {"A-2", subscriptionJson("Adobe", "a")}}})}},
           {"B", {subscriptionPage(1, 1, {{{"B-1", subscriptionJson("Microsoft", "b")}}})}}});
  }

  // True once the sandbox has received `request` ("METHOD target").
  std::function<bool()> received(std::string request) {
    return [this, request] { return contains(requestLines(), request); };
  }

  // Holds every request of `method` to `path` back for `ms` before it is answered.
  void holdBack(const std::string& method, const std::string& path, int ms) {
    sandbox::Fault stall;
    stall.method = method;
    stall.path = path;
    stall.action = sandbox::FaultAction::Stall;
    stall.delay = std::chrono::milliseconds(ms);
    sandbox().faults().set({stall});
  }

  // The requests the sandbox received after `request`.
  std::vector<std::string> requestsAfter(const std::string& request) const {
    const std::vector<std::string> lines = requestLines();
    auto at = std::find(lines.begin(), lines.end(), request);
    return at == lines.end() ? std::vector<std::string>{}
                             : std::vector<std::string>(at + 1, lines.end());
  }

  // What a stopped run leaves: the stop line, the record, the notice, a free lock.
  void expectStoppedBy(const std::string& signalName, int exitStatus, std::int64_t documents) {
    std::string line = "Arrêt demandé par le signal ";
    line += signalName;
    EXPECT_EQ(result_.exitStatus, exitStatus) << result_.out << result_.err;
    EXPECT_EQ(result_.signal, 0) << "an exit, not a death by the signal";
    EXPECT_TRUE(contains(out(), "[FTAL] " + line)) << result_.out;
    const auto record = json::parse(readFile(recordFile()));
    ASSERT_TRUE(record.ok()) << readFile(recordFile());
    EXPECT_EQ(record->find("status")->text(), "stopped");
    EXPECT_EQ(record->find("fatal")->text(), line);
    EXPECT_EQ(record->find("counts")->find("documents")->asInt(), documents);
    const auto messages = sandbox().teamsMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].body.find(line), std::string::npos) << messages[0].body;
    EXPECT_TRUE(app::RunLock::acquire(workDir() + "/seatrelay.lock").ok());
  }

  std::string recordFile() const { return workDir() + "/record.json"; }
  std::map<std::string, std::string> settings(std::map<std::string, std::string> more = {}) const {
    more.insert({{"RUN_SUMMARY_FILE", recordFile()}, {"TEAMS_NOTIFY_FAILURE", "1"}});
    return more;
  }
};

// The document write in flight when the signal comes finishes (within the grace); nothing is
// sent after it but the notice.
TEST_F(SignalTest, SigtermInSingleModeEndsAfterTheWriteInFlight) {
  holdBack("PUT", "/techdata-subs/_doc/A-1", 700);
  runProgram(settings(), {}, {.signals = {{SIGTERM, received("PUT /techdata-subs/_doc/A-1")}}});
  expectStoppedBy("SIGTERM", 143, 1);
  EXPECT_EQ(requestsAfter("PUT /techdata-subs/_doc/A-1"),
            std::vector<std::string>{"POST /teams/connector"});
  EXPECT_TRUE(sandbox().documents().get("A-1").has_value());
}

// Bulk mode holds its writes: after the signal it sends none of them.
TEST_F(SignalTest, SigintInBulkModeSendsNothingMore) {
  holdBack("GET", "/order/subscriptions/endCustomerIds/A/1", 700);
  runProgram(settings({{"SYNC_MODE", "bulk"}}), {},
             {.signals = {{SIGINT, received("GET /order/subscriptions/endCustomerIds/A/1")}}});
  expectStoppedBy("SIGINT", 130, 0);
  EXPECT_EQ(requestsAfter("GET /order/subscriptions/endCustomerIds/A/1"),
            std::vector<std::string>{"POST /teams/connector"});
  EXPECT_TRUE(sandbox().documents().all().empty());
}

// The operator insists: a second signal ends the process at once, in the middle of a request.
TEST_F(SignalTest, ASecondSignalEndsTheProcessAtOnce) {
  holdBack("GET", "/endCustomer/details/1", 10'000);
  auto firstSent = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  const auto start = std::chrono::steady_clock::now();
  runProgram(settings(), {},
             {.signals = {{SIGTERM,
                           [this, firstSent] {
                             if (!contains(requestLines(), "GET /endCustomer/details/1")) {
                               return false;
                             }
                             *firstSent = std::chrono::steady_clock::now();
                             return true;
                           }},
                          {SIGTERM, [firstSent] {
                             return std::chrono::steady_clock::now() - **firstSent >
                                    std::chrono::milliseconds(300);
                           }}}});
  EXPECT_EQ(result_.signal, SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(std::filesystem::exists(recordFile()));
}

// A log reader that went away: the log's writes fail, the run goes on to its end.
TEST_F(SignalTest, AClosedStandardOutputDoesNotEndTheRun) {
  runProgram(settings(), {}, {.closedStdout = true});
  EXPECT_EQ(result_.exitStatus, 0) << result_.err;
  const auto record = json::parse(readFile(recordFile()));
  ASSERT_TRUE(record.ok()) << readFile(recordFile());
  EXPECT_EQ(record->find("status")->text(), "completed");
  EXPECT_EQ(sandbox().documents().all().size(), 3u);
}

}  // namespace
}  // namespace seatrelay::e2e

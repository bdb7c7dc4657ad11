// One run at a time, end to end: a run started while another holds the lock stops at once,
// sends nothing, and no licence record is created twice.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/run_lock.h"
#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

class RunLockTest : public RunTest {
 protected:
  void SetUp() override {
    start({endCustomerPage(1, {{"A", "Alpha"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a")},
                                {"A-2", subscriptionJson("Microsoft", "b")}}})}}});
  }
};

TEST_F(RunLockTest, ARunStartedWhileTheLockIsHeldStopsAndSendsNothing) {
  auto held = app::RunLock::acquire(workDir() + "/seatrelay.lock");
  ASSERT_TRUE(held.ok()) << held.error();
  runProgram();
  EXPECT_EQ(result_.exitStatus, app::kLockHeldExitStatus) << "skipped, not failed";
  EXPECT_EQ(out().back(), "[FTAL] Another run holds the lock file 'seatrelay.lock' (pid " +
                              std::to_string(getpid()) +
                              "): this run stops without doing anything");
  EXPECT_EQ(sandbox().requests().requestCount(), 0u);
}

TEST_F(RunLockTest, TwoRunsStartedTogetherCreateEachRecordOnce) {
  // The first run's login is held back, so the second starts while the first holds the lock.
  sandbox::Fault slowLogin;
  slowLogin.path = "//services/Soap/u/51.0";
  slowLogin.nth = 1;
  slowLogin.action = sandbox::FaultAction::Stall;
  slowLogin.delay = std::chrono::milliseconds(1500);
  sandbox().faults().add(slowLogin);

  testing::ProcessResult first;
  std::thread firstRun([&] {
    first = testing::runProcess(
        {.args = {SEATRELAY_BINARY}, .env = environment(), .workingDirectory = workDir()});
  });
  while (sandbox().requests().requestCount() == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  runProgram();
  firstRun.join();

  EXPECT_EQ(first.exitStatus, 0) << first.out << first.err;
  EXPECT_EQ(result_.exitStatus, app::kLockHeldExitStatus);
  EXPECT_TRUE(
      std::regex_match(out().back(), std::regex(R"(\[FTAL\] Another run holds the lock file )"
                                                R"('seatrelay\.lock' \(pid \d+\): .*)")))
      << out().back();
  EXPECT_EQ(licencesFor("A-1").size(), 1u);
  EXPECT_EQ(licencesFor("A-2").size(), 1u);
}

}  // namespace
}  // namespace seatrelay::e2e

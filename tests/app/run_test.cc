// A whole run driven through a writer of the test's own: the run reads everything from the
// sandbox, decides each subscription once, and leaves every write, and its closing, to the
// writer it was given.
#include "app/run.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/targets.h"
#include "support/service_test.h"
#include "test_clock.h"

namespace seatrelay::app {
namespace {

const char* nameOf(salesforce::LicenceAction action) {
  switch (action) {
    case salesforce::LicenceAction::DocumentOnly:
      return "document";
    case salesforce::LicenceAction::Create:
      return "create";
    case salesforce::LicenceAction::Update:
      return "update";
    case salesforce::LicenceAction::Unchanged:
      return "unchanged";
  }
  return "?";
}

// Writes nothing; notes every call the run makes, in order, and tallies as a writer would.
class RecordingWriter final : public SubscriptionWriter {
 public:
  struct Seen {
    std::vector<std::string> calls;
    std::optional<notifs::Report> closedWith;
  };

  RecordingWriter(Seen& seen, salesforce::LicencePlanner& planner)
      : seen_(seen), planner_(planner) {}

  void settle(const std::string& key) override { seen_.calls.push_back("settle " + key); }
  void write(salesforce::LicencePlan plan) override {
    seen_.calls.push_back(plan.key + " " + nameOf(plan.action));
    if (plan.action == salesforce::LicenceAction::Create) {
      planner_.created(plan, "a0X" + plan.key, "LIC-" + plan.key);
      ++tally_.created;
    }
    if (plan.action == salesforce::LicenceAction::Update) ++tally_.updated;
    ++tally_.documents;
  }
  void flush() override { seen_.calls.push_back("flush"); }
  std::vector<std::string> deleteDocuments(const std::vector<std::string>& ids) override {
    return ids;
  }
  WriteTally tally() const override { return tally_; }
  bool close(const notifs::Report& report) override {
    seen_.calls.push_back("close");
    seen_.closedWith = report;
    return true;
  }

 private:
  Seen& seen_;
  salesforce::LicencePlanner& planner_;
  WriteTally tally_;
};

class RunWithWriterTest : public testing::ServiceTest {};

TEST_F(RunWithWriterTest, TheRunDecidesAndTheWriterCarriesOut) {
  sandbox::Scenario scenario;
  scenario.techdata.generate = sandbox::Generation{.customers = 2,
                                                   .subscriptionsPerCustomer = 5,
                                                   .microsoftShare = 0.75,
                                                   .customersPerPage = 1,
                                                   .subscriptionsPerPage = 2};
  startSandbox(scenario);
  config::mutableSettings().sfAPIVersion = "51.0";

  RecordingWriter::Seen seen;
  RunShape shape{.compareFields = false, .writer = [&](const WriterContext& c) {
                   return std::make_unique<RecordingWriter>(seen, c.planner);
                 }};
  app::Run walk(http_, clock_, targetsFrom(config::settings()), std::move(shape));
  ASSERT_FALSE(run([&] { walk.main(); })) << ::testing::PrintToString(output_.out);

  // Each subscription: settled, then decided once; then the flush and the closing.
  ASSERT_EQ(seen.calls.size(), 2u * 10 + 2);
  int creates = 0;
  for (std::size_t i = 0; i + 2 < seen.calls.size(); i += 2) {
    const std::string key = seen.calls[i + 1].substr(0, seen.calls[i + 1].find(' '));
    EXPECT_EQ(seen.calls[i], "settle " + key);
    if (seen.calls[i + 1].ends_with(" create")) ++creates;
  }
  EXPECT_GT(creates, 0) << "the generated data has Microsoft subscriptions";
  EXPECT_EQ(seen.calls[seen.calls.size() - 2], "flush");
  EXPECT_EQ(seen.calls.back(), "close");

  // The report the writer closes with holds its tally, and the run record too.
  ASSERT_TRUE(seen.closedWith);
  EXPECT_EQ(seen.closedWith->CreatedSF, creates);
  EXPECT_EQ(seen.closedWith->UpdatedElastic, 10);
  EXPECT_EQ(seen.closedWith->CountOnExternal, 10);
  EXPECT_FALSE(seen.closedWith->UnchangedSF);
  const RunRecord record = walk.record("");
  EXPECT_EQ(record.created, creates);
  EXPECT_EQ(record.documents, 10);
  EXPECT_EQ(record.subscriptions, 10);
  EXPECT_TRUE(record.summaryDelivered);

  // Only reads and sign-ins reached the services.
  for (const sandbox::LoggedRequest& request : requests()) {
    SCOPED_TRACE(request.method + " " + request.target);
    EXPECT_TRUE(request.method == "GET" ||
                request.target.find("/services/Soap/") != std::string::npos ||
                request.target == "/as/token.oauth2");
  }
}

// PROGRESS_SECONDS: a line at most once per interval of the run's clock, with the counts so far;
// none by default. The clock moves 20 s at every reading, so a run of a few seconds spans
// minutes and no test sleeps.
TEST_F(RunWithWriterTest, ProgressLinesComeAtMostOncePerIntervalWithTheCountsSoFar) {
  sandbox::Scenario scenario;
  scenario.techdata.generate = sandbox::Generation{.customers = 3,
                                                   .subscriptionsPerCustomer = 6,
                                                   .microsoftShare = 0.5,
                                                   .customersPerPage = 2,
                                                   .subscriptionsPerPage = 3};
  startSandbox(scenario);
  config::mutableSettings().sfAPIVersion = "51.0";
  const std::regex progress(
      R"(\[INFO\] Progress : (\d+)/3 end customers, (\d+) subscriptions, (\d+) created, )"
      R"((\d+) updated, (\d+) documents)");

  for (const int interval : {0, 60}) {
    SCOPED_TRACE(interval);
    sandbox().reset();
    output_ = {};
    RecordingWriter::Seen seen;
    RunShape shape{.compareFields = false, .writer = [&](const WriterContext& c) {
                     return std::make_unique<RecordingWriter>(seen, c.planner);
                   }};
    SteppingClock clock(std::chrono::seconds(20));
    app::Run walk(http_, clock, targetsFrom(config::settings()), std::move(shape));
    walk.reportProgressEvery(std::chrono::seconds(interval));
    ASSERT_FALSE(run([&] { walk.main(); })) << ::testing::PrintToString(output_.out);

    std::vector<std::string> kept;
    for (const std::string& line : output_.out) {
      if (line.find("Progress") != std::string::npos) kept.push_back(line);
    }
    if (interval == 0) {
      EXPECT_TRUE(kept.empty()) << "off by default";
      continue;
    }
    // At most one line per 60 s of a clock that read no more than readings() * 20 s.
    EXPECT_GE(kept.size(), 2u);
    EXPECT_LE(kept.size() * 3, static_cast<std::size_t>(clock.readings()));
    int lastSubscriptions = 0;
    for (const std::string& line : kept) {
      SCOPED_TRACE(line);
      std::smatch parts;
      ASSERT_TRUE(std::regex_match(line, parts, progress));
      const int customers = std::stoi(parts[1]);
      const int subscriptions = std::stoi(parts[2]);
      EXPECT_GE(customers, 1);
      EXPECT_LE(customers, 3);
      EXPECT_GE(subscriptions, lastSubscriptions);
      EXPECT_LE(subscriptions, 18);
      EXPECT_EQ(std::stoi(parts[5]), subscriptions) << "one document each, as the writer tallies";
      lastSubscriptions = subscriptions;
    }
  }
}

}  // namespace
}  // namespace seatrelay::app

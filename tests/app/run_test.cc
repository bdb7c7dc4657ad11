// A whole run driven through a writer of the test's own: the run reads everything from the
// sandbox, decides each subscription once, and leaves every write, and its closing, to the
// writer it was given.
#include "app/run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/targets.h"
#include "support/service_test.h"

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

}  // namespace
}  // namespace seatrelay::app

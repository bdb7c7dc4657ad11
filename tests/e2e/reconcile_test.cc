// Reconciliation end to end: the changes file (what changed, field by field; the licence records
// whose subscription is gone), and the prune of documents whose subscription is gone, with its
// guard. Each scenario is a second run: a first run over yesterday's pages fills the sandbox,
// then today's pages are served over what it left.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/run_fixture.h"
#include "platform/json.h"

namespace seatrelay::e2e {
namespace {

using Element = std::vector<std::pair<std::string, std::string>>;

std::string microsoft(const std::string& name, int quantity, const std::string& status = "Active") {
  return subscriptionJson("Microsoft", name,
                          R"("quantity":)" + std::to_string(quantity) + R"(,"lineStatus":")" +
                              status +
                              R"(","additionalData":{"nceExpirationDate":)"
                              R"("2025-06-30T00:00:00+0000"})");
}

// Yesterday: five subscriptions under two end customers.
std::map<std::string, std::vector<std::string>> yesterday() {
  return {{"C1",
           {subscriptionPage(3, 1,
                             {{{"K-SEATS", microsoft("E3", 10)},
                               {"K-SAME", microsoft("E5", 4)},
                               {"K-GONE", microsoft("Visio", 1)}}})}},
          {"C2",
           {subscriptionPage(2, 1,
                             {{{"K-DOWN", microsoft("Project", 5)},
                               {"K-ADOBE-GONE", subscriptionJson("Adobe", "Acrobat")}}})}}};
}

// Today: K-SEATS up by 2, K-DOWN down by 3 and suspended, K-SAME as it was, K-GONE and
// K-ADOBE-GONE gone, K-NEW new, K-TWICE new and listed under both customers.
std::map<std::string, std::vector<std::string>> today() {
  return {{"C1",
           {subscriptionPage(4, 1,
                             {{{"K-SEATS", microsoft("E3", 12)},
                               {"K-SAME", microsoft("E5", 4)},
                               {"K-NEW", microsoft("Teams", 7)}},
                              {{"K-TWICE", microsoft("Copilot", 1)}}})}},
          {"C2",
           {subscriptionPage(2, 1,
                             {{{"K-DOWN", microsoft("Project", 2, "Suspended")},
                               {"K-TWICE", microsoft("Copilot", 3)}}})}}};
}

const std::vector<std::pair<std::string, std::string>> kCustomers = {{"C1", "Alpha & Co"},
                                                                     {"C2", "Bravo"}};

std::vector<json::Value> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<json::Value> lines;
  for (std::string line; std::getline(in, line);) {
    auto parsed = json::parse(line);
    EXPECT_TRUE(parsed) << line;
    if (parsed) lines.push_back(std::move(*parsed));
  }
  return lines;
}

// "kind key" of every line but the last.
std::vector<std::string> kinds(const std::vector<json::Value>& lines) {
  std::vector<std::string> out;
  for (const json::Value& line : lines) {
    const std::string kind = textOf(line, "kind");
    if (kind == "end") continue;
    out.push_back(kind + " " + textOf(line, kind == "deleted_document" ? "id" : "key"));
  }
  return out;
}

std::int64_t countOf(const json::Value& end, const char* name) {
  const json::Value* value = end.find(name);
  return value != nullptr ? value->asInt().value_or(-1) : -1;
}

class ReconcileTest : public RunTest {
 protected:
  // Runs yesterday's pages on a fresh sandbox, then serves today's over what it left, with the
  // documents `stale` added to the index. Yesterday's state is kept for reset().
  void prepare(const std::vector<std::string>& stale = {}) {
    // The Microsoft documents hold an expiry date and the Adobe one none, which the sandbox's
    // dynamic mapping refuses as Elasticsearch does: the index has its template.
    withIndexTemplate();
    start({endCustomerPage(1, kCustomers)}, yesterday());
    ASSERT_EQ(runProgram().exitStatus, 0) << result_.out << result_.err;
    records_ = sandbox().salesforce().records();
    documents_ = sandbox().search().documents().all();
    sandbox::Scenario scenario = scenario_;
    scenario.techdata.subscriptionPages.clear();
    for (auto& [customer, pages] : today()) {
      scenario.techdata.subscriptionPages[customer] = std::move(pages);
    }
    scenario.salesforce.records = records_;
    startWith(std::move(scenario));
    stale_ = stale;
    restoreIndex();
  }

  // Puts yesterday's licence records and documents back, with the stale documents.
  void reset() {
    sandbox().reset();
    restoreIndex();
  }

  testing::ProcessResult runWith(std::map<std::string, std::string> extra,
                                 const std::vector<std::string>& args = {}) {
    extra["CHANGES_FILE"] = changesFile();
    extra["RUN_SUMMARY_FILE"] = workDir() + "/run.json";
    return runProgram(extra, args);
  }

  std::string changesFile() const { return workDir() + "/changes.jsonl"; }

 private:
  void restoreIndex() {
    for (const sandbox::StoredDocument& document : documents_) put(document.id, document.source);
    for (const std::string& id : stale_) put(id, R"({"vendorName":"Microsoft"})");
  }
  void put(const std::string& id, const std::string& source) {
    (void)sandbox().search().index().write(id, source, json::parse(source).value(),
                                           sandbox::SearchIndex::WriteMode::Index);
  }

  std::vector<json::Object> records_;
  std::vector<sandbox::StoredDocument> documents_;
  std::vector<std::string> stale_;
};

TEST_F(ReconcileTest, TheFileTheLinesTheSummaryAndTheRecordTellWhatChanged) {
  prepare({"K-STALE"});
  ASSERT_EQ(runWith({{"INDEX_PRUNE", "1"}, {"INDEX_PRUNE_MAX_PERCENT", "50"}}).exitStatus, 0)
      << result_.out << result_.err;

  const std::vector<json::Value> lines = readLines(changesFile());
  ASSERT_FALSE(lines.empty());
  // In the order met (C1's page, then C2's; within an element, by key), then the orphans, then
  // the deleted documents.
  EXPECT_EQ(kinds(lines),
            (std::vector<std::string>{"create K-NEW", "update K-SEATS", "create K-TWICE",
                                      "update K-DOWN", "update K-TWICE", "orphan_licence K-GONE",
                                      "deleted_document K-ADOBE-GONE", "deleted_document K-GONE",
                                      "deleted_document K-STALE"}));

  const json::Value& seats = lines[1];
  EXPECT_EQ(textOf(seats, "id"), textOf(licencesFor("K-SEATS").at(0), "Id"));
  EXPECT_EQ(textOf(seats, "name"), textOf(licencesFor("K-SEATS").at(0), "Name"));
  const json::Value* quantity = seats.find("changes")->find("Quantit__c");
  ASSERT_NE(quantity, nullptr) << json::write(seats);
  EXPECT_EQ(countOf(*quantity, "after"), 12);
  EXPECT_EQ(quantity->find("before")->asDouble(), 10.0);
  EXPECT_EQ(seats.find("changes")->asObject()->size(), 1u) << json::write(seats);

  const json::Value& created = lines[0];
  EXPECT_EQ(textOf(created, "end_customer"), "Alpha & Co");
  EXPECT_EQ(countOf(*created.find("fields"), "Quantit__c"), 7);
  EXPECT_EQ(textOf(*created.find("fields"), "ExternalId__c"), "K-NEW");

  const json::Value* down = lines[3].find("changes");
  EXPECT_EQ(textOf(*down->find("Statut__c"), "before"), "Active");
  EXPECT_EQ(textOf(*down->find("Statut__c"), "after"), "Suspended");
  // Met again under C2 after its create under C1: an update of the record just created.
  EXPECT_EQ(textOf(lines[4], "id"), textOf(licencesFor("K-TWICE").at(0), "Id"));
  EXPECT_EQ(countOf(*lines[4].find("changes")->find("Quantit__c"), "before"), 1);

  const json::Value& end = lines.back();
  EXPECT_EQ(textOf(end, "kind"), "end");
  EXPECT_EQ(textOf(end, "status"), "completed");
  EXPECT_EQ(countOf(end, "created"), 2);
  EXPECT_EQ(countOf(end, "updated"), 3);
  EXPECT_EQ(countOf(end, "seats_added"), 2 + 7 + 1 + 2);  // K-SEATS, K-NEW, K-TWICE twice
  EXPECT_EQ(countOf(end, "seats_removed"), 3);
  EXPECT_EQ(countOf(end, "orphan_licences"), 1);
  EXPECT_EQ(countOf(end, "deleted_documents"), 3);

  // Nothing is deleted in Salesforce; the stale documents are gone from the index.
  EXPECT_EQ(licencesFor("K-GONE").size(), 1u);
  EXPECT_TRUE(document("K-GONE").isNull());
  EXPECT_TRUE(document("K-STALE").isNull());
  EXPECT_FALSE(document("K-SAME").isNull());

  for (const char* line :
       {"[INFO] Seats added : 12", "[INFO] Seats removed : 3",
        "[INFO] Licences without subscription : 1", "[INFO] Documents deleted : 3"}) {
    EXPECT_TRUE(contains(out(), line)) << line << "\n" << result_.out;
  }
  const std::vector<sandbox::TeamsMessage> messages = sandbox().teamsMessages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string summary = textOf(json::parse(messages[0].body).value(), "text");
  for (const char* fact :
       {"Sièges ajoutés : <b>12</b>", "Sièges retirés : <b>3</b>",
        "Licences sans abonnement : <b>1</b>", "Documents supprimés : <b>3</b>"}) {
    EXPECT_NE(summary.find(fact), std::string::npos) << fact << "\n" << summary;
  }
  const json::Value record = json::parse(readFile(workDir() + "/run.json")).value();
  const json::Value* counts = record.find("counts");
  EXPECT_EQ(countOf(*counts, "seats_added"), 12);
  EXPECT_EQ(countOf(*counts, "seats_removed"), 3);
  EXPECT_EQ(countOf(*counts, "orphan_licences"), 1);
  EXPECT_EQ(countOf(*counts, "deleted_documents"), 3);
}

TEST_F(ReconcileTest, SingleModeBulkModeAndTheDryRunWriteTheSameFile) {
  prepare({"K-STALE"});
  const std::map<std::string, std::string> settings = {{"INDEX_PRUNE", "1"},
                                                       {"INDEX_PRUNE_MAX_PERCENT", "100"}};
  ASSERT_EQ(runWith(settings, {"--dry-run"}).exitStatus, 0) << result_.out << result_.err;
  EXPECT_TRUE(contains(out(), "would delete documents 3")) << result_.out;
  const std::string dry = readFile(changesFile());
  EXPECT_FALSE(document("K-STALE").isNull()) << "a dry run deletes nothing";

  ASSERT_EQ(runWith(settings).exitStatus, 0) << result_.out << result_.err;
  const std::string single = readFile(changesFile());
  reset();
  std::map<std::string, std::string> bulk = settings;
  bulk["SYNC_MODE"] = "bulk";
  ASSERT_EQ(runWith(bulk).exitStatus, 0) << result_.out << result_.err;
  EXPECT_EQ(readFile(changesFile()), single);

  // The dry run's file is the run's, but for the record it planned to create and met again,
  // whose Id and Name it cannot know.
  const std::vector<json::Value> ran = readLines(changesFile());
  std::vector<json::Value> planned;
  std::istringstream in(dry);
  for (std::string line; std::getline(in, line);) planned.push_back(json::parse(line).value());
  ASSERT_EQ(planned.size(), ran.size());
  for (std::size_t i = 0; i < ran.size(); ++i) {
    SCOPED_TRACE(json::write(ran[i]));
    if (textOf(ran[i], "key") == "K-TWICE" && textOf(ran[i], "kind") == "update") {
      EXPECT_EQ(textOf(planned[i], "id"), "");
      EXPECT_EQ(textOf(planned[i], "name"), "");
      EXPECT_EQ(json::write(*planned[i].find("changes")), json::write(*ran[i].find("changes")));
    } else {
      EXPECT_EQ(json::write(planned[i]), json::write(ran[i]));
    }
  }
}

TEST_F(ReconcileTest, TheGuardKeepsEveryDocumentWhenTooManyWouldGo) {
  // The index lists today's five documents, yesterday's two of subscriptions gone, and the
  // stale ones; INDEX_PRUNE_MAX_PERCENT=50.
  struct Case {
    const char* name;
    int stale;  // besides the two documents of yesterday's vanished subscriptions
    bool deleted;
  };
  const Case cases[] = {
      {"just under the limit: 4 of 9", 2, true},
      {"at the limit: 5 of 10", 3, true},
      {"over the limit: 6 of 11", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> stale;
    for (int i = 0; i < c.stale; ++i) stale.push_back("K-STALE-" + std::to_string(i));
    prepare(stale);
    ASSERT_EQ(runWith({{"INDEX_PRUNE", "1"}, {"INDEX_PRUNE_MAX_PERCENT", "50"}}).exitStatus, 0)
        << result_.out << result_.err;
    const int expected = c.deleted ? 2 + c.stale : 0;
    EXPECT_TRUE(contains(out(), "[INFO] Documents deleted : " + std::to_string(expected)))
        << result_.out;
    EXPECT_EQ(document("K-GONE").isNull(), c.deleted);
    const bool warned = result_.out.find("INDEX_PRUNE_MAX_PERCENT=50") != std::string::npos;
    EXPECT_EQ(warned, !c.deleted) << result_.out;
    EXPECT_EQ(countOf(readLines(changesFile()).back(), "deleted_documents"), expected);
  }
}

TEST_F(ReconcileTest, ARefusedDeleteIsAnErrorLineAndTheRunCompletes) {
  prepare();
  sandbox().search().addItemFault(sandbox::BulkItemFault{
      .id = "K-GONE", .status = 403, .type = "security_exception", .reason = "no delete here"});
  ASSERT_EQ(runWith({{"INDEX_PRUNE", "1"}, {"INDEX_PRUNE_MAX_PERCENT", "100"}}).exitStatus, 0)
      << result_.out << result_.err;
  const std::vector<std::string> lines = out();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with(
        R"([ERRO] Document delete refused by the index: "K-GONE" (status 403))");
  })) << result_.out;
  EXPECT_TRUE(contains(out(), "[INFO] Documents deleted : 1"));
  EXPECT_FALSE(document("K-GONE").isNull());
  EXPECT_TRUE(document("K-ADOBE-GONE").isNull());
  const json::Value record = json::parse(readFile(workDir() + "/run.json")).value();
  EXPECT_EQ(textOf(record, "status"), "completed");
}

TEST_F(ReconcileTest, AStoppedRunListsWhatItDidAndNoOrphan) {
  prepare({"K-STALE"});
  sandbox().faults().add(testing::statusFault("GET", "/order/subscriptions/endCustomerIds/C2/1",
                                              500, R"({"error":"down"})"));
  ASSERT_EQ(runWith({{"INDEX_PRUNE", "1"}, {"INDEX_PRUNE_MAX_PERCENT", "100"}}).exitStatus, 1);
  const std::vector<json::Value> lines = readLines(changesFile());
  EXPECT_EQ(kinds(lines),
            (std::vector<std::string>{"create K-NEW", "update K-SEATS", "create K-TWICE"}));
  EXPECT_EQ(textOf(lines.back(), "status"), "stopped");
  EXPECT_EQ(countOf(lines.back(), "orphan_licences"), 0);
  EXPECT_FALSE(document("K-STALE").isNull()) << "no prune after a stopped run";
}

TEST_F(ReconcileTest, WithoutTheSettingsNothingIsListedOrWritten) {
  prepare({"K-STALE"});
  ASSERT_EQ(runProgram().exitStatus, 0) << result_.out << result_.err;
  EXPECT_FALSE(std::ifstream(changesFile()).good());
  EXPECT_FALSE(document("K-STALE").isNull());
  for (const std::string& line : requestLines()) {
    EXPECT_EQ(line.find("_search"), std::string::npos) << line;
  }
  EXPECT_EQ(result_.out.find("Seats"), std::string::npos);
}

}  // namespace
}  // namespace seatrelay::e2e

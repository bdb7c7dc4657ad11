// Bulk mode end to end. As a property: for generated scenarios a bulk run leaves the sandbox
// holding the same licence records and the same documents as a single run, with the same
// counts (unchanged + updated in bulk = updated in single). Then: a second run over unchanged
// data writes no licence record; refused items and refused requests are handled as single
// refusals are; batches keep to Salesforce's 200 records and _bulk's 8 MiB.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "e2e/generated_scenario.h"
#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

const std::string kCollections = "/services/data/v51.0/composite/sobjects";

class BulkTest : public RunTest {
 protected:
  // The generated documents hold expiry dates and empty ones, which the sandbox's dynamic
  // mapping refuses as Elasticsearch does: the index has its template, as --setup-index leaves
  // it.
  void SetUp() override { withIndexTemplate(); }

  std::string held() { return heldText(sandbox()); }

  std::size_t count(const std::string& line) const {
    const auto lines = requestLines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }
};

TEST_F(BulkTest, ABulkRunEndsAsASingleRunDoes) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Generated g = generate(seed);
    start(g.endCustomerPages, g.subscriptionPages, g.licences);
    runProgram();
    ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
    const std::string single = held();
    const auto singleCounts = closingCounts(out());

    start(g.endCustomerPages, g.subscriptionPages, g.licences);
    runProgram({{"SYNC_MODE", "bulk"}});
    ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
    EXPECT_EQ(held(), single);
    const auto bulkCounts = closingCounts(out());
    EXPECT_EQ(bulkCounts[0], singleCounts[0]) << "created";
    EXPECT_EQ(bulkCounts[1] + bulkCounts[2], singleCounts[1]) << "updated and unchanged";
    EXPECT_EQ(count("PUT /techdata-subs/_doc/K-1"), 0u) << "no single document write";
  }
}

TEST_F(BulkTest, ASecondRunOverUnchangedDataWritesNoLicenceRecord) {
  const Generated g = generate(99, /*distinctKeys=*/true);
  start(g.endCustomerPages, g.subscriptionPages, g.licences);
  runProgram({{"SYNC_MODE", "bulk"}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out;
  const auto first = closingCounts(out());
  sandbox().requests().clear();

  runProgram({{"SYNC_MODE", "bulk"}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out;
  for (const std::string& request : requestLines()) {
    EXPECT_FALSE(request.starts_with("POST " + kCollections) ||
                 request.starts_with("PATCH " + kCollections))
        << request;
  }
  const auto second = closingCounts(out());
  EXPECT_EQ(second[0], 0);
  EXPECT_EQ(second[1], 0);
  EXPECT_EQ(second[2], first[0] + first[1] + first[2]) << "every Microsoft subscription";
  const auto message = sandbox().teamsMessages().back().body;
  EXPECT_NE(message.find("Objets inchangés dans Salesforce : \\u003cb\\u003e" +
                         std::to_string(second[2])),
            std::string::npos)
      << message;
}

// Updates are not tied to the documents' batches: 50 changes, 1,000 documents, 50 changes
// travel as one update request, where the documents need three _bulk requests (500 each).
TEST_F(BulkTest, UpdatesGatherAcrossDocumentBatches) {
  std::vector<std::vector<std::pair<std::string, std::string>>> element(1);
  std::vector<json::Object> licences;
  const auto held = [&](const std::string& key) {
    element[0].emplace_back(key, subscriptionJson("Microsoft", key));
    licences.push_back(licence(key, "001A"));
  };
  for (int i = 0; i < 50; ++i) held("M-" + std::to_string(i));
  for (int i = 0; i < 1000; ++i) {
    element[0].emplace_back("O-" + std::to_string(i), subscriptionJson("Adobe", "o"));
  }
  for (int i = 50; i < 100; ++i) held("M-" + std::to_string(i));
  start({endCustomerPage(1, {{"A", "Alpha"}})}, {{"A", {subscriptionPage(1100, 1, element)}}},
        licences);
  runProgram({{"SYNC_MODE", "bulk"}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_TRUE(contains(out(), "[INFO] Subscriptions updated : 100"));
  EXPECT_EQ(count("PATCH " + kCollections), 1u);
  EXPECT_EQ(count("POST /_bulk"), 3u);
}

// A run of A (A-1, A-2 new; A-3 held) then B (B-1 held, B-2 Adobe).
class BulkFailureTest : public BulkTest {
 protected:
  void SetUp() override {
    start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
          {{"A",
            {subscriptionPage(3, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a1")},
                                {"A-2", subscriptionJson("Microsoft", "a2")},
                                {"A-3", subscriptionJson("Microsoft", "a3")}}})}},
           {"B",
            {subscriptionPage(2, 1,
                              {{{"B-1", subscriptionJson("Microsoft", "b1")},
                                {"B-2", subscriptionJson("Adobe", "b2")}}})}}},
          {licence("A-3", "001A"), licence("B-1", "001B")});
  }
};

TEST_F(BulkFailureTest, ARefusedItemIsHandledAsItsSingleRequestWouldBe) {
  struct Case {
    const char* name;
    std::function<void(sandbox::Sandbox&)> fault;
    int exitStatus;
    std::string line;  // a console line the run must write
    int updated = -1;  // for a completed run: the updates counted
  };
  const std::string failedWrite =
      "[ERRO] Pendant la requete POST vers '{base}/techdata-subs/_doc/B-2' code de retour HTTP "
      ": 429";
  const Case cases[] = {
      {"a create refused",
       [](sandbox::Sandbox& box) {
         sandbox::ItemFault f;
         f.operation = sandbox::WriteOperation::Create;
         f.externalID = "A-2";
         f.statusCode = "REQUIRED_FIELD_MISSING";
         f.message = "missing";
         box.salesforce().addItemFault(f);
       },
       1,
       "[FTAL] Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 "
       "🚶"},
      {"an update refused",
       [](sandbox::Sandbox& box) {
         sandbox::ItemFault f;
         f.operation = sandbox::WriteOperation::Update;
         f.externalID = "B-1";
         f.statusCode = "FIELD_CUSTOM_VALIDATION_EXCEPTION";
         f.message = "no";
         box.salesforce().addItemFault(f);
       },
       0, "[ERRO] Pendant dans la mise à jour de la Techdata Subscription avec l'ID :{B-1}", 1},
      {"a document refused",
       [](sandbox::Sandbox& box) {
         sandbox::BulkItemFault f;
         f.id = "B-2";
         box.search().addItemFault(f);
       },
       1, failedWrite},
      {"the whole create request refused",
       [](sandbox::Sandbox& box) {
         box.faults().add(testing::statusFault("POST", kCollections, 500, "[]"));
       },
       1,
       "[FTAL] Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 "
       "🚶"},
      {"the whole update request refused",
       [](sandbox::Sandbox& box) {
         box.faults().add(testing::statusFault("PATCH", kCollections, 500, "[]"));
       },
       0, "[ERRO] Pendant dans la mise à jour de la Techdata Subscription avec l'ID :{A-3}", 0},
      {"the whole _bulk request refused",
       [](sandbox::Sandbox& box) {
         box.faults().add(testing::statusFault("POST", "/_bulk", 503, R"({"error":"busy"})"));
       },
       1, "[ERRO] Pendant la requete POST vers '{base}/_bulk' code de retour HTTP : 503"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.fault(sandbox());
    runProgram({{"SYNC_MODE", "bulk"}});
    EXPECT_EQ(result_.exitStatus, c.exitStatus) << result_.out;
    std::string line = std::regex_replace(c.line, std::regex("\\{base\\}"), sandbox().baseURL());
    for (const char* key : {"A-3", "B-1"}) {
      const auto held = licencesFor(key);
      if (!held.empty()) {
        line = std::regex_replace(line, std::regex("\\{" + std::string(key) + "\\}"),
                                  textOf(held[0], "Id"));
      }
    }
    EXPECT_TRUE(contains(out(), line)) << line << "\n" << result_.out;
    if (c.updated >= 0) {
      EXPECT_TRUE(contains(out(), "[INFO] Subscriptions updated : " + std::to_string(c.updated)))
          << result_.out;
    }
    // Never a second record, whatever failed.
    for (const char* key : {"A-1", "A-2", "A-3", "B-1"}) EXPECT_LE(licencesFor(key).size(), 1u);
  }
}

TEST_F(BulkTest, BatchesKeepToTwoHundredRecordsAndEightMebibytes) {
  // 201 new Microsoft subscriptions, each with a 42 KiB name: 201 documents of about 43 KiB,
  // 8.6 MB in all, held together (fewer than 500 documents) and split by size.
  std::vector<std::vector<std::pair<std::string, std::string>>> element(1);
  const std::string longName(42 * 1024, 'x');
  for (int i = 0; i < 201; ++i) {
    element[0].emplace_back("S-" + std::to_string(i), subscriptionJson("Microsoft", longName));
  }
  start({endCustomerPage(1, {{"A", "Alpha"}})}, {{"A", {subscriptionPage(201, 1, element)}}});
  runProgram({{"SYNC_MODE", "bulk"}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_EQ(count("POST " + kCollections), 2u) << "200 + 1";
  std::size_t retrieves = 0;
  std::size_t bulks = 0;
  for (const sandbox::LoggedRequest& r : sandbox().requests().entries()) {
    if (r.method == "GET" && r.target.starts_with(kCollections + "/")) ++retrieves;
    if (r.method == "POST" && r.target == "/_bulk") {
      ++bulks;
      EXPECT_LE(r.body.size(), 8u * 1024 * 1024);
    }
  }
  EXPECT_EQ(retrieves, 2u);
  EXPECT_EQ(bulks, 2u) << "about 8.6 MB of documents, more than one request of 8 MiB takes";
  EXPECT_EQ(sandbox().documents().all().size(), 201u);
  EXPECT_TRUE(contains(out(), "[INFO] Subscriptions created : 201"));
}

}  // namespace
}  // namespace seatrelay::e2e

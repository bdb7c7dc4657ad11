// Bulk mode end to end. As a property: for generated scenarios a bulk run leaves the sandbox
// holding the same licence records and the same documents as a single run, with the same
// counts (unchanged + updated in bulk = updated in single). Then: a second run over unchanged
// data writes no licence record; refused items and refused requests are handled as single
// refusals are; batches keep to Salesforce's 200 records and _bulk's 8 MiB.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

const std::string kCollections = "/services/data/v51.0/composite/sobjects";

// Pages of a generated scenario: a few customers, several pages, keys drawn from a small pool
// so that some come back on another page or under another customer, Microsoft and others,
// texts with accents and markup.
struct Generated {
  std::vector<std::string> endCustomerPages;
  std::map<std::string, std::vector<std::string>> subscriptionPages;
  std::vector<json::Object> licences;
};

// With `distinctKeys`, no key is listed twice (a key listed twice with other values is updated
// twice on every run, in either mode).
Generated generate(unsigned seed, bool distinctKeys = false) {
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> keys = {"K-1", "K-2", "K-3", "K-4",  "Kä-5", "K/6",
                                         "K-7", "K-8", "K-9", "K 10", "K-11", "K-12"};
  const std::vector<std::string> vendors = {"Microsoft", "Microsoft", "Microsoft", "Adobe"};
  Generated g;
  int next = 0;
  std::vector<std::pair<std::string, std::string>> customers;
  const int customerCount = 2 + pick(3);
  for (int c = 0; c < customerCount; ++c) {
    customers.emplace_back("C" + std::to_string(c), "Société n°" + std::to_string(c) + " & <fils>");
  }
  g.endCustomerPages = {endCustomerPage(1, customers)};
  for (const auto& [id, name] : customers) {
    const int pages = 1 + pick(3);
    for (int p = 0; p < pages; ++p) {
      std::vector<std::vector<std::pair<std::string, std::string>>> elements;
      const int elementCount = 1 + pick(3);
      for (int e = 0; e < elementCount; ++e) {
        std::vector<std::pair<std::string, std::string>> element;
        const int members = 1 + pick(2);
        for (int m = 0; m < members; ++m) {
          const std::string expiry =
              pick(3) == 0 ? "" : "2025-0" + std::to_string(1 + pick(9)) + "-15T00:00:00+0000";
          const std::string key =
              distinctKeys ? "U-" + std::to_string(next++)
                           : keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
          element.emplace_back(
              key, subscriptionJson(vendors[static_cast<std::size_t>(pick(4))],
                                    "Plan é" + std::to_string(pick(5)),
                                    R"("quantity":)" + std::to_string(1 + pick(30)) +
                                        R"(,"unitPrice":)" + (pick(2) == 0 ? "12" : "12.75") +
                                        R"(,"additionalData":{"nceExpirationDate":")" + expiry +
                                        R"(","nceAutoRenewStatus":")" +
                                        (pick(2) == 0 ? "AutoRenewOn" : "Off") + "\"}"));
        }
        elements.push_back(std::move(element));
      }
      g.subscriptionPages[id].push_back(subscriptionPage(10, pages, elements));
    }
  }
  for (const std::string& key : keys) {
    if (pick(3) == 0) g.licences.push_back(licence(key, "001" + std::to_string(pick(100))));
  }
  for (int u = 0; u < next; u += 2) g.licences.push_back(licence("U-" + std::to_string(u), "001U"));
  return g;
}

// The counts of a run's closing lines: created, updated, unchanged.
std::array<std::int64_t, 3> counts(const std::vector<std::string>& lines) {
  std::array<std::int64_t, 3> found{0, 0, 0};
  const std::regex line(R"(\[INFO\] Subscriptions (created|updated|unchanged) : (\d+))");
  for (const std::string& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    const std::size_t at = m[1] == "created" ? 0 : m[1] == "updated" ? 1 : 2;
    found[at] = std::stoll(m[2]);
  }
  return found;
}

class BulkTest : public RunTest {
 protected:
  // The generated documents hold expiry dates and empty ones, which the sandbox's dynamic
  // mapping refuses as Elasticsearch does: the index has its template, as --setup-index leaves
  // it.
  void SetUp() override { withIndexTemplate(); }

  // Every licence record and document the sandbox holds, as text.
  std::string held() {
    std::string text;
    for (const json::Object& record : sandbox().salesforce().records()) {
      text += json::write(record) + "\n";
    }
    for (const sandbox::StoredDocument& document : sandbox().documents().all()) {
      text += document.id + " " + document.source + "\n";
    }
    return text;
  }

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
    const auto singleCounts = counts(out());

    start(g.endCustomerPages, g.subscriptionPages, g.licences);
    runProgram({{"SYNC_MODE", "bulk"}});
    ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
    EXPECT_EQ(held(), single);
    const auto bulkCounts = counts(out());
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
  const auto first = counts(out());
  sandbox().requests().clear();

  runProgram({{"SYNC_MODE", "bulk"}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out;
  for (const std::string& request : requestLines()) {
    EXPECT_FALSE(request.starts_with("POST " + kCollections) ||
                 request.starts_with("PATCH " + kCollections))
        << request;
  }
  const auto second = counts(out());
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

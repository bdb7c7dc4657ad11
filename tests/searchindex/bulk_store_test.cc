// _bulk writes against a sandbox that rejects single items with 429, as an overloaded cluster
// does: only those items are sent again, in one request, after 1 s, 2 s, 4 s..., at most
// HTTP_RETRIES times, each resend with its warning line; then they fail as any refused item.
#include "searchindex/bulk_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/targets.h"
#include "bulk_request.h"
#include "support/service_test.h"

namespace seatrelay::searchindex {
namespace {

using namespace std::chrono_literals;

class BulkStoreTest : public testing::ServiceTest {
 protected:
  static std::vector<BulkDocument> documents(int count) {
    std::vector<BulkDocument> out;
    for (int i = 1; i <= count; ++i) {
      out.push_back({"SUB-" + std::to_string(i), R"({"n":)" + std::to_string(i) + "}"});
    }
    return out;
  }

  // Writes `count` documents with `resends`; true when the run stopped. The waits are recorded.
  bool write(int count, int resends) {
    IndexTarget target = app::indexTargetFrom(config::settings());
    target.itemResends = resends;
    return run([&] {
      writeDocumentsInBulk(http_, target, documents(count),
                           [&](std::chrono::milliseconds wait) { waits_.push_back(wait); });
    });
  }

  // The ids of each _bulk request, in order.
  std::vector<std::vector<std::string>> bulkIDs() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& request : requests()) {
      if (request.target != "/_bulk") continue;
      std::vector<std::string>& ids = out.emplace_back();
      for (const sandbox::BulkItem& item : sandbox::parseBulk(request.body, "").items) {
        ids.push_back(item.id.value_or("?"));
      }
    }
    return out;
  }

  std::vector<std::chrono::milliseconds> waits_;
};

TEST_F(BulkStoreTest, SendsAgainOnlyTheItemsRefusedWith429) {
  sandbox::Scenario scenario;
  scenario.search.rejectedShare = 0.5;  // every second item the cluster meets
  startSandbox(scenario);
  EXPECT_FALSE(write(4, 3));
  EXPECT_EQ(sandbox().documents().all().size(), 4u);
  // Items 2 and 4 refused; then, counted on, the 6th item (SUB-4) again; then none.
  EXPECT_EQ(bulkIDs(), (std::vector<std::vector<std::string>>{
                           {"SUB-1", "SUB-2", "SUB-3", "SUB-4"}, {"SUB-2", "SUB-4"}, {"SUB-4"}}));
  EXPECT_EQ(waits_, (std::vector<std::chrono::milliseconds>{1s, 2s}));
  const std::string at = " at " + sandbox().baseURL();
  EXPECT_EQ(output_.out, (std::vector<std::string>{
                             "[WARN] Resending 2 documents the index refused with status 429 "
                             "(es_rejected_execution_exception)" +
                                 at + ": attempt 2 of 4 in 1.0 s",
                             "[WARN] Resending 1 document the index refused with status 429 "
                             "(es_rejected_execution_exception)" +
                                 at + ": attempt 3 of 4 in 2.0 s"}));
  // The documents resent are byte for byte those of the first request.
  EXPECT_EQ(sandbox().documents().get("SUB-4")->source, R"({"n":4})");
}

TEST_F(BulkStoreTest, WithoutRetriesA429ItemStopsTheRunAsBefore) {
  sandbox::Scenario scenario;
  scenario.search.rejectedShare = 0.5;
  startSandbox(scenario);
  EXPECT_TRUE(write(4, 0));
  EXPECT_EQ(bulkIDs().size(), 1u);
  EXPECT_TRUE(waits_.empty());
  ASSERT_GE(output_.out.size(), 2u);
  EXPECT_EQ(output_.out[0], "[ERRO] Pendant la requete POST vers '" + sandbox().baseURL() +
                                "/techdata-subs/_doc/SUB-2' code de retour HTTP : 429");
  EXPECT_NE(std::find(output_.out.begin(), output_.out.end(), testing::kHelpLine),
            output_.out.end());
}

TEST_F(BulkStoreTest, WhenTheResendsRunOutTheItemFailsAsBefore) {
  sandbox::Scenario scenario;
  scenario.search.rejectedShare = 1;  // every item, every time
  startSandbox(scenario);
  EXPECT_TRUE(write(2, 2));
  EXPECT_EQ(bulkIDs().size(), 3u);
  EXPECT_EQ(waits_, (std::vector<std::chrono::milliseconds>{1s, 2s}));
  ASSERT_GE(output_.out.size(), 4u);
  EXPECT_EQ(output_.out[2], "[ERRO] Pendant la requete POST vers '" + sandbox().baseURL() +
                                "/techdata-subs/_doc/SUB-1' code de retour HTTP : 429");
  EXPECT_TRUE(sandbox().documents().all().empty());
}

TEST_F(BulkStoreTest, AnotherRefusalStopsAtOnceEvenWithResendsLeft) {
  sandbox::Scenario scenario;
  scenario.search.rejectedShare = 0.5;
  sandbox::BulkItemFault refused;
  refused.id = "SUB-3";
  refused.status = 400;
  refused.type = "document_parsing_exception";
  refused.reason = "failed to parse";
  scenario.search.itemFaults = {refused};
  startSandbox(scenario);
  EXPECT_TRUE(write(4, 3));
  EXPECT_EQ(bulkIDs().size(), 1u);
  EXPECT_TRUE(waits_.empty());
  ASSERT_GE(output_.out.size(), 1u);
  EXPECT_EQ(output_.out[0], "[ERRO] Pendant la requete POST vers '" + sandbox().baseURL() +
                                "/techdata-subs/_doc/SUB-3' code de retour HTTP : 400");
}

}  // namespace
}  // namespace seatrelay::searchindex

// sObject Collections against the sandbox: the exact bodies, one result per record in order
// with a refused record among accepted ones, the retrieve of Names, and a whole request
// refused.
#include "salesforce/api/collections.h"

#include <gtest/gtest.h>

#include "salesforce/licence_mapping.h"
#include "salesforce/licence_test_data.h"
#include "salesforce/sandbox_fixture.h"

namespace seatrelay::salesforce::api {
namespace {

const std::string kCollections = "/services/data/v51.0/composite/sobjects";

SalesforceRecord licence(const std::string& key, std::int64_t quantity) {
  techdata::Subscription sub = testdata::sampleSubscription();
  sub.Quantity = quantity;
  return licenceRecord(sub, key, LicenceWrite::Create, testdata::kLicenceObject);
}

class CollectionsTest : public testing::SalesforceTest {};

TEST_F(CollectionsTest, CreateSendsEveryRecordWithItsTypeAndGivesOneResultEach) {
  sandbox::ItemFault refused;
  refused.operation = sandbox::WriteOperation::Create;
  refused.externalID = "K2";
  refused.statusCode = "FIELD_CUSTOM_VALIDATION_EXCEPTION";
  refused.message = "Quantity too high";
  scenario_.salesforce.itemFaults = {refused};
  start();
  Session session = signedIn();
  const std::vector<SalesforceRecord> records = {licence("K1", 1), licence("K2", 2),
                                                 licence("K3", 3)};
  Expected<std::vector<ItemResult>> results = Error{"not run"};
  EXPECT_FALSE(run([&] { results = createRecords(session, records); }));
  ASSERT_TRUE(results.ok()) << results.error();
  ASSERT_EQ(results->size(), 3u);
  EXPECT_TRUE((*results)[0].success);
  EXPECT_FALSE((*results)[1].success);
  EXPECT_EQ((*results)[1].error, "FIELD_CUSTOM_VALIDATION_EXCEPTION: Quantity too high");
  EXPECT_TRUE((*results)[2].success);
  EXPECT_NE((*results)[0].id, (*results)[2].id);

  const auto logged = requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "POST");
  EXPECT_EQ(logged[0].target, kCollections);
  EXPECT_EQ(logged[0].body, collectionBody(records, false));
  const std::string single = recordBody(records[0]);
  EXPECT_TRUE(logged[0].body.starts_with(
      R"({"allOrNone":false,"records":[{"attributes":{"type":"Licence_Microsoft_365__c"},)" +
      single.substr(1, single.size() - 2) + "}"))
      << logged[0].body;

  Expected<std::vector<std::optional<SalesforceRecord>>> named = Error{"not run"};
  EXPECT_FALSE(run([&] {
    named = retrieveRecords(session, testdata::kLicenceObject,
                            {(*results)[2].id, "a0Xsb9999999999AAA", (*results)[0].id}, {"Name"});
  }));
  ASSERT_TRUE(named.ok()) << named.error();
  ASSERT_EQ(named->size(), 3u);
  EXPECT_EQ((*named)[0]->text("Name"), "LIC-000002");
  EXPECT_FALSE((*named)[1].has_value()) << "an id Salesforce does not find";
  EXPECT_EQ((*named)[2]->text("Name"), "LIC-000001");
  EXPECT_EQ(requests().back().target,
            "/services/data/v51.0/composite/sobjects/Licence_Microsoft_365__c?ids=" +
                (*results)[2].id + ",a0Xsb9999999999AAA," + (*results)[0].id + "&fields=Name");
}

TEST_F(CollectionsTest, UpdateNamesEachRecordByItsID) {
  scenario_.salesforce.records = {json::Object{{"ExternalId__c", "K1"}},
                                  json::Object{{"ExternalId__c", "K2"}}};
  start();
  Session session = signedIn();
  const auto held = sandbox().salesforce().records();
  std::vector<SalesforceRecord> updates;
  for (std::size_t i = 0; i < 2; ++i) {
    techdata::Subscription sub = testdata::sampleSubscription();
    sub.SfID = json::Value(held[i]).find("Id")->text();
    sub.Quantity = static_cast<std::int64_t>(40 + i);
    updates.push_back(
        licenceRecord(sub, i == 0 ? "K1" : "K2", LicenceWrite::Update, testdata::kLicenceObject));
  }
  Expected<std::vector<ItemResult>> results = Error{"not run"};
  EXPECT_FALSE(run([&] { results = updateRecords(session, updates); }));
  ASSERT_TRUE(results.ok()) << results.error();
  EXPECT_TRUE((*results)[0].success && (*results)[1].success);
  EXPECT_EQ(requests()[0].method, "PATCH");
  EXPECT_NE(requests()[0].body.find(R"("Id":")" + updates[1].text("Id") + "\""), std::string::npos);
  const auto after = sandbox().salesforce().records();
  EXPECT_EQ(json::Value(after[1]).find("Quantit__c")->asDouble(), 41.0);
}

TEST_F(CollectionsTest, AWholeRequestRefusedIsAnErrorForAll) {
  start();
  Session session = signedIn();
  failWith("POST", kCollections, false, 500, R"([{"message":"down","errorCode":"UNKNOWN"}])");
  Expected<std::vector<ItemResult>> results = Error{"not run"};
  EXPECT_FALSE(run([&] { results = createRecords(session, {licence("K1", 1)}); }));
  ASSERT_FALSE(results.ok());
  EXPECT_EQ(results.error(), "general failure");
  EXPECT_TRUE(diagnosed("POST answered with status 500 (UNKNOWN: down)"));
}

}  // namespace
}  // namespace seatrelay::salesforce::api

// The sObject Collections retrieve, the item faults that refuse chosen records of collection
// writes, and how the read-outs show collection writes, all over HTTP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "salesforce_rest_support.h"
#include "scenario.h"

namespace seatrelay::sandbox {
namespace {

using testing::jsonArray;
using testing::kCollectionsPath;

constexpr const char* kRetrievePath =
    "/services/data/v58.0/composite/sobjects/Licence_Microsoft_365__c";

ItemFault itemFault(WriteOperation operation, std::uint64_t nth, std::string externalID,
                    std::string statusCode) {
  return ItemFault{operation,      nth,           std::move(externalID), std::move(statusCode),
                   "refused here", {"Quantit__c"}};
}

constexpr const char* kFaulted =
    R"({"success":false,"errors":[{"statusCode":"FIELD_CUSTOM_VALIDATION_EXCEPTION",)"
    R"("message":"refused here","fields":["Quantit__c"]}]})";

class SalesforceCollectionFaultsTest : public testing::SalesforceRestTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.salesforce.records = {json::Object{{"ExternalId__c", "SUB-1"}, {"Quantit__c", 3}},
                                   json::Object{{"ExternalId__c", "SUB-2"}}};
    scenario.salesforce.itemFaults = {
        itemFault(WriteOperation::Create, 2, "", "FIELD_CUSTOM_VALIDATION_EXCEPTION")};
    start(std::move(scenario));
  }

  std::string created(int n) const {
    char id[24];
    std::snprintf(id, sizeof id, "a0Xsb%010dAAA", n);
    return R"({"id":")" + std::string(id) + R"(","success":true,"errors":[]})";
  }
};

TEST_F(SalesforceCollectionFaultsTest, RetrieveAnswersTheRecordsInTheOrderOfTheIds) {
  const std::string expected =
      R"([{"attributes":{"type":"Licence_Microsoft_365__c","url":"/services/data/v58.0/sobjects/)"
      R"(Licence_Microsoft_365__c/a0Xsb0000000002AAA"},"ExternalId__c":"SUB-2","Id":)"
      R"("a0Xsb0000000002AAA","Quantit__c":null},null,)"
      R"({"attributes":{"type":"Licence_Microsoft_365__c","url":"/services/data/v58.0/sobjects/)"
      R"(Licence_Microsoft_365__c/a0Xsb0000000001AAA"},"ExternalId__c":"SUB-1","Id":)"
      R"("a0Xsb0000000001AAA","Quantit__c":3.0}])";
  const Answer byQuery =
      rest("GET", std::string(kRetrievePath) +
                      "?ids=a0Xsb0000000002AAA,a0Xsb0000000077AAA,a0Xsb0000000001AAA"
                      "&fields=ExternalId__c,id,QUANTIT__C");
  EXPECT_EQ(byQuery.status, 200);
  EXPECT_EQ(byQuery.body, expected);
  const Answer byBody =
      rest("POST", kRetrievePath,
           R"({"ids":["a0Xsb0000000002AAA","a0Xsb0000000077AAA","a0Xsb0000000001AAA"],)"
           R"("fields":["ExternalId__c","id","QUANTIT__C"]})");
  EXPECT_EQ(byBody.status, 200);
  EXPECT_EQ(byBody.body, expected);

  std::string ids;
  for (int i = 0; i < 2000; ++i) ids += std::string(i == 0 ? "" : ",") + "\"a0Xsb0000000001AAA\"";
  const Answer most = rest("POST", kRetrievePath, R"({"fields":["Id"],"ids":[)" + ids + "]}");
  EXPECT_EQ(most.status, 200);
  EXPECT_EQ(json::parse(most.body)->asArray()->size(), 2000u);

  const struct {
    const char* name;
    const char* method;
    std::string target;
    std::string body;
    int status;
    const char* answer;
  } refused[] = {
      {"more than 2000 ids", "POST", kRetrievePath,
       R"({"fields":["Id"],"ids":[)" + ids + R"(,"a0Xsb0000000002AAA"]})", 400,
       R"([{"message":"record limit reached. cannot submit more than 2000 records into this )"
       R"(call","errorCode":"EXCEEDED_ID_LIMIT"}])"},
      {"a field the object lacks", "GET",
       std::string(kRetrievePath) + "?ids=a0Xsb0000000001AAA&fields=Id,Foo__c", "", 400,
       "No such column 'Foo__c' on entity 'Licence_Microsoft_365__c'."},
      {"no fields", "GET", std::string(kRetrievePath) + "?ids=a0Xsb0000000001AAA", "", 400,
       R"("errorCode":"MISSING_ARGUMENT")"},
      {"a body without ids", "POST", kRetrievePath, R"({"fields":["Id"]})", 400,
       R"("errorCode":"JSON_PARSER_ERROR")"},
      {"another object", "GET",
       "/services/data/v58.0/composite/sobjects/Account?ids=001xx000003DGb1AAG&fields=Id", "", 404,
       R"("errorCode":"NOT_FOUND")"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const Answer answer = rest(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(answer.body.find(c.answer), std::string::npos) << answer.body;
  }
}

TEST_F(SalesforceCollectionFaultsTest, ItemFaultsRefuseTheRecordsTheyNameAmongAcceptedOnes) {
  // The scenario's fault names the second record created, counted over requests.
  EXPECT_EQ(rest("POST", kCollectionsPath, collection({R"("ExternalId__c":"N-1")"})).body,
            jsonArray({created(3)}));
  EXPECT_EQ(rest("POST", kCollectionsPath,
                 collection({R"("ExternalId__c":"N-2")", R"("ExternalId__c":"N-3")"}))
                .body,
            jsonArray({kFaulted, created(4)}));

  // A fault by ExternalId__c: the one sent, or else the one held.
  sandbox_->salesforce().addItemFault(
      itemFault(WriteOperation::Update, 0, "SUB-2", "FIELD_CUSTOM_VALIDATION_EXCEPTION"));
  const Answer updated = rest("PATCH", kCollectionsPath,
                              collection({R"("Id":"a0Xsb0000000001AAA","Quantit__c":4)",
                                          R"("Id":"a0Xsb0000000002AAA","Quantit__c":4)",
                                          R"("Id":"a0Xsb0000000003AAA","ExternalId__c":"SUB-2")"}));
  EXPECT_EQ(updated.body, jsonArray({created(1), kFaulted, kFaulted}));
  const std::vector<json::Object> held = sandbox_->salesforce().records();
  EXPECT_EQ(json::write(*json::Value(held[1]).find("ExternalId__c")), R"("SUB-2")");
  EXPECT_EQ(json::Value(held[1]).find("Quantit__c"), nullptr);
  EXPECT_EQ(json::write(*json::Value(held[2]).find("ExternalId__c")), R"("N-1")");

  // With allOrNone, a faulted record rolls the others back.
  const Answer rolledBack = rest(
      "PATCH", kCollectionsPath,
      collection({R"("Id":"a0Xsb0000000001AAA","Quantit__c":5)", R"("Id":"a0Xsb0000000002AAA")"},
                 true));
  EXPECT_NE(rolledBack.body.find(R"([{"id":"a0Xsb0000000001AAA","success":false,)"
                                 R"("errors":[{"statusCode":"ALL_OR_NONE_OPERATION_ROLLED_BACK")"),
            std::string::npos)
      << rolledBack.body;

  // Setting the faults again starts the counts again; reset() puts back the scenario's.
  sandbox_->salesforce().setItemFaults(
      {itemFault(WriteOperation::Create, 1, "", "FIELD_CUSTOM_VALIDATION_EXCEPTION")});
  EXPECT_EQ(rest("POST", kCollectionsPath, collection({R"("ExternalId__c":"N-4")"})).body,
            jsonArray({kFaulted}));
  sandbox_->reset();
  EXPECT_EQ(rest("POST", kCollectionsPath,
                 collection({R"("ExternalId__c":"N-5")", R"("ExternalId__c":"N-6")"}))
                .body,
            jsonArray({created(3), kFaulted}));
}

TEST_F(SalesforceCollectionFaultsTest, TheReadOutsShowEachRecordOfACollectionWrite) {
  rest("POST", kCollectionsPath,
       collection({R"("ExternalId__c":"N-1")", R"("ExternalId__c":"N-2")"}));
  rest("PATCH", std::string(kCollectionsPath) + "/",
       collection({R"("id":"a0Xsb0000000001AAA","Quantit__c":4)", R"("Id":"a0Xnowhere")"}));
  const auto summary = client()->Get("/_sandbox/summary");
  ASSERT_TRUE(summary);
  const std::string text = summary->body;
  const std::size_t section = text.find("Salesforce \"Licence_Microsoft_365__c\"");
  ASSERT_NE(section, std::string::npos) << text;
  EXPECT_EQ(text.substr(section, text.find("\nTeams") - section),
            "Salesforce \"Licence_Microsoft_365__c\": 0 logins, 0 queries, 2 records created, "
            "2 updated\n"
            "  action   ExternalId__c  Id                  Name\n"
            "  created  N-1            a0Xsb0000000003AAA  LIC-000003\n"
            "  created  N-2            -                   -\n"
            "  updated  SUB-1          a0Xsb0000000001AAA  LIC-000001\n"
            "  updated  -              a0Xnowhere          -\n");

  const auto held = client()->Get("/_sandbox/salesforce-records");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->body,
            R"([{"Id":"a0Xsb0000000001AAA","Name":"LIC-000001","ExternalId__c":"SUB-1",)"
            R"("Quantit__c":4},{"Id":"a0Xsb0000000002AAA","Name":"LIC-000002",)"
            R"("ExternalId__c":"SUB-2"},{"Id":"a0Xsb0000000003AAA","Name":"LIC-000003",)"
            R"("ExternalId__c":"N-1"}])");
}

}  // namespace
}  // namespace seatrelay::sandbox

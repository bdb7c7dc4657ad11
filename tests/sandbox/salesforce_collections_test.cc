// The fake Salesforce's sObject Collections writes over HTTP: per-record results in request
// order with accepted and refused records mixed, allOrNone rolling a whole request back, the
// refusals of a whole request, and the 200-record limit, all on the record store that the
// one-record routes share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "salesforce_rest_support.h"
#include "scenario.h"

namespace seatrelay::sandbox {
namespace {

using testing::jsonArray;
using testing::kCollectionsPath;

constexpr const char* kReadOnlyName =
    R"({"success":false,"errors":[{"statusCode":"INVALID_FIELD_FOR_INSERT_UPDATE",)"
    R"("message":"Unable to create/update fields: Name. Please check the security settings of )"
    R"(this field and verify that it is read/write for your profile or permission set.",)"
    R"("fields":["Name"]}]})";
constexpr const char* kRolledBackError =
    R"("errors":[{"statusCode":"ALL_OR_NONE_OPERATION_ROLLED_BACK","message":"Record rolled )"
    R"(back because not all records were valid and the request was using AllOrNone header",)"
    R"("fields":[]}]})";

std::string succeeded(const std::string& id) {
  return R"({"id":")" + id + R"(","success":true,"errors":[]})";
}

class SalesforceCollectionsTest : public testing::SalesforceRestTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.salesforce.records = {json::Object{{"ExternalId__c", "SUB-1"}, {"Statut__c", "On"}},
                                   json::Object{{"ExternalId__c", "SUB-2"}}};
    start(std::move(scenario));
  }

  // The ExternalId__c of every record held, in order.
  std::vector<std::string> heldKeys() const {
    std::vector<std::string> keys;
    for (const json::Object& record : sandbox_->salesforce().records()) {
      keys.push_back(json::Value(record).find("ExternalId__c")->text());
    }
    return keys;
  }

  // Field `name` of the held record `id` in compact JSON; "" when absent.
  std::string heldField(const std::string& id, const char* name) const {
    for (const json::Object& record : sandbox_->salesforce().records()) {
      const json::Value value(record);
      if (value.find("Id")->text() != id) continue;
      const json::Value* field = value.find(name);
      return field == nullptr ? "" : json::write(*field);
    }
    return "";
  }
};

TEST_F(SalesforceCollectionsTest, CreateAnswersEachRecordInOrderAndKeepsTheAcceptedOnes) {
  const Answer answer =
      rest("POST", kCollectionsPath,
           collection(
               {R"("ExternalId__c":"N-1","Quantit__c":2)", R"("ExternalId__c":"N-2","Name":"mine")",
                R"("Id":"a0Xsb0000000009AAA","ExternalId__c":"N-3")", R"("ExternalId__c":"N-4")"}));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body,
            jsonArray({succeeded("a0Xsb0000000003AAA"), kReadOnlyName,
                       R"({"success":false,"errors":[{"statusCode":"INVALID_FIELD_FOR_INSERT_)"
                       R"(UPDATE","message":"cannot specify Id in an insert call",)"
                       R"("fields":["Id"]}]})",
                       succeeded("a0Xsb0000000004AAA")}));
  EXPECT_EQ(heldKeys(), (std::vector<std::string>{"SUB-1", "SUB-2", "N-1", "N-4"}));

  // The one-record route reads what the collection wrote, and the trailing "/" form works too.
  const Answer read = rest("GET", std::string(testing::kRecordsPath) + "a0Xsb0000000004AAA");
  EXPECT_EQ(read.status, 200);
  EXPECT_NE(read.body.find(R"("Name":"LIC-000004","ExternalId__c":"N-4")"), std::string::npos);
  EXPECT_EQ(
      rest("POST", std::string(kCollectionsPath) + "/", collection({R"("ExternalId__c":"N-5")"}))
          .body,
      jsonArray({succeeded("a0Xsb0000000005AAA")}));
}

TEST_F(SalesforceCollectionsTest, UpdateAnswersEachRecordInOrderAndChangesTheAcceptedOnes) {
  const Answer answer =
      rest("PATCH", kCollectionsPath,
           collection({R"("id":"a0Xsb0000000001AAA","Statut__c":"Suspended")", R"("Statut__c":"x")",
                       R"("Id":"a0Xsb0000000099AAA","Statut__c":"x")",
                       R"("Id":"001xx000003DGb2999","Statut__c":"x")",
                       R"("Id":"a0Xsb0000000002AAA","CreatedDate":"2024-01-01T00:00:00Z")",
                       R"("Id":"a0Xsb0000000002AAA","Quantit__c":5)"}));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body,
            jsonArray({succeeded("a0Xsb0000000001AAA"),
                       R"({"success":false,"errors":[{"statusCode":"MISSING_ARGUMENT",)"
                       R"("message":"Id not specified in an update call","fields":[]}]})",
                       R"({"success":false,"errors":[{"statusCode":"ENTITY_IS_DELETED",)"
                       R"("message":"entity is deleted","fields":[]}]})",
                       R"({"success":false,"errors":[{"statusCode":"MALFORMED_ID","message":)"
                       R"("Record ID: id value of incorrect type: 001xx000003DGb2999",)"
                       R"("fields":["Id"]}]})",
                       R"({"success":false,"errors":[{"statusCode":"INVALID_FIELD_FOR_INSERT_)"
                       R"(UPDATE","message":"Unable to create/update fields: CreatedDate. Please )"
                       R"(check the security settings of this field and verify that it is )"
                       R"(read/write for your profile or permission set.",)"
                       R"("fields":["CreatedDate"]}]})",
                       succeeded("a0Xsb0000000002AAA")}));
  EXPECT_EQ(heldField("a0Xsb0000000001AAA", "Statut__c"), R"("Suspended")");
  EXPECT_EQ(heldField("a0Xsb0000000002AAA", "Quantit__c"), "5");
  EXPECT_EQ(heldField("a0Xsb0000000002AAA", "CreatedDate"), "");
  EXPECT_EQ(sandbox_->salesforce().records().size(), 2u);
}

TEST_F(SalesforceCollectionsTest, AllOrNoneRollsTheWholeRequestBackWhenOneRecordFails) {
  const Answer created = rest(
      "POST", kCollectionsPath,
      collection({R"("ExternalId__c":"N-1")", R"("ExternalId__c":"N-2","Name":"mine")"}, true));
  EXPECT_EQ(created.status, 200);
  EXPECT_EQ(created.body,
            jsonArray({std::string(R"({"success":false,)") + kRolledBackError, kReadOnlyName}));
  EXPECT_EQ(heldKeys(), (std::vector<std::string>{"SUB-1", "SUB-2"}));

  const Answer updated =
      rest("PATCH", kCollectionsPath,
           collection({R"("Id":"a0Xsb0000000001AAA","Statut__c":"Off")", R"("Id":"bad")"}, true));
  EXPECT_EQ(updated.body, jsonArray({std::string(R"({"id":"a0Xsb0000000001AAA","success":false,)") +
                                         kRolledBackError,
                                     R"({"success":false,"errors":[{"statusCode":"MALFORMED_ID",)"
                                     R"("message":"Record ID: id value of incorrect type: bad",)"
                                     R"("fields":["Id"]}]})"}));
  EXPECT_EQ(heldField("a0Xsb0000000001AAA", "Statut__c"), R"("On")");

  // With every record valid, allOrNone writes them all.
  const Answer valid = rest("PATCH", kCollectionsPath,
                            collection({R"("Id":"a0Xsb0000000001AAA","Statut__c":"Off")",
                                        R"("Id":"a0Xsb0000000002AAA","Statut__c":"Off")"},
                                       true));
  EXPECT_EQ(valid.body,
            jsonArray({succeeded("a0Xsb0000000001AAA"), succeeded("a0Xsb0000000002AAA")}));
  EXPECT_EQ(heldField("a0Xsb0000000002AAA", "Statut__c"), R"("Off")");
}

TEST_F(SalesforceCollectionsTest, RefusesAWholeRequestThatItCannotRead) {
  const std::string typed = R"({"attributes":{"type":"Licence_Microsoft_365__c"}})";
  const struct {
    const char* name;
    const char* method;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"a field the object lacks", "POST",
       collection({R"("ExternalId__c":"A")", R"("ExternalId__c":"B","Foo__c":1)"}), 400,
       R"([{"message":"No such column 'Foo__c' on sobject of type Licence_Microsoft_365__c",)"
       R"("errorCode":"INVALID_FIELD"}])"},
      {"an update naming one", "PATCH", collection({R"("Id":"a0Xsb0000000001AAA","foo__c":1)"}),
       400, R"("errorCode":"INVALID_FIELD")"},
      {"a value of another type", "POST",
       collection(
           {R"("ExternalId__c":"A","Quantit__c":1)", R"("ExternalId__c":"B","Quantit__c":"x")"}),
       400,
       R"([{"message":"Cannot deserialize instance of double from VALUE_STRING value x or )"
       R"(request may be missing a required field at [line:1, column:200]",)"
       R"("errorCode":"JSON_PARSER_ERROR"}])"},
      {"a record without its type", "POST", R"({"records":[{"ExternalId__c":"A"}]})", 400,
       R"([{"message":"Must send a concrete entity type.","errorCode":"INVALID_TYPE"}])"},
      {"a record of another object", "POST",
       R"({"records":[{"attributes":{"type":"Account"},"Name":"A"}]})", 400,
       R"([{"message":"sObject type 'Account' is not supported.","errorCode":"INVALID_TYPE"}])"},
      {"a body that is not JSON", "POST", "records=1", 400, R"("errorCode":"JSON_PARSER_ERROR")"},
      {"no records", "PATCH", R"({"allOrNone":true})", 400, R"("errorCode":"JSON_PARSER_ERROR")"},
      {"allOrNone not a boolean", "POST", R"({"allOrNone":"yes","records":[)" + typed + "]}", 400,
       R"("errorCode":"JSON_PARSER_ERROR")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = rest(c.method, kCollectionsPath, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(answer.body.find(c.answer), std::string::npos) << answer.body;
  }
  const auto asText = client()->Post(
      kCollectionsPath, {{"Authorization", "Bearer " + sandbox_->salesforce().latestToken()}},
      collection({""}), "text/plain");
  ASSERT_TRUE(asText);
  EXPECT_EQ(asText->status, 415);
  EXPECT_EQ(heldKeys(), (std::vector<std::string>{"SUB-1", "SUB-2"}));
  EXPECT_EQ(heldField("a0Xsb0000000001AAA", "Statut__c"), R"("On")");
}

TEST_F(SalesforceCollectionsTest, TakesTwoHundredRecordsARequestAndRefusesTwoHundredAndOne) {
  constexpr const char* kTooMany =
      R"([{"message":"record limit reached. cannot submit more than 200 records into this call",)"
      R"("errorCode":"EXCEEDED_ID_LIMIT"}])";
  std::vector<std::string> creates;
  for (int i = 0; i < 201; ++i)
    creates.push_back(R"("ExternalId__c":"B-)" + std::to_string(i) + "\"");
  const Answer tooManyCreates = rest("POST", kCollectionsPath, collection(creates));
  EXPECT_EQ(tooManyCreates.status, 400);
  EXPECT_EQ(tooManyCreates.body, kTooMany);
  EXPECT_EQ(sandbox_->salesforce().records().size(), 2u);

  creates.pop_back();
  const Answer created = rest("POST", kCollectionsPath, collection(creates));
  EXPECT_EQ(created.status, 200);
  const auto results = json::parse(created.body);
  ASSERT_TRUE(results && results->asArray());
  EXPECT_EQ(results->asArray()->size(), 200u);
  EXPECT_EQ(json::write(results->asArray()->back()), succeeded("a0Xsb0000000202AAA"));
  ASSERT_EQ(sandbox_->salesforce().records().size(), 202u);

  std::vector<std::string> updates;
  for (int i = 3; i <= 203; ++i) {
    char id[24];
    std::snprintf(id, sizeof id, "a0Xsb%010dAAA", i);
    updates.push_back(std::string(R"("Id":")") + id + R"(","Statut__c":"Bulk")");
  }
  const Answer tooManyUpdates = rest("PATCH", kCollectionsPath, collection(updates));
  EXPECT_EQ(tooManyUpdates.status, 400);
  EXPECT_EQ(tooManyUpdates.body, kTooMany);
  EXPECT_EQ(heldField("a0Xsb0000000003AAA", "Statut__c"), "");

  updates.pop_back();
  const Answer updated = rest("PATCH", kCollectionsPath, collection(updates));
  EXPECT_EQ(updated.status, 200);
  EXPECT_EQ(updated.body.find(R"("success":false)"), std::string::npos);
  EXPECT_EQ(heldField("a0Xsb0000000202AAA", "Statut__c"), R"("Bulk")");
}

}  // namespace
}  // namespace seatrelay::sandbox

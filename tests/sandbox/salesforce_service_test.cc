// The fake Salesforce's own answers, for requests the program never makes on purpose: they must
// be refused as Salesforce refuses them, or a fault in the program would go unseen.
#include "salesforce_service.h"

#include <gtest/gtest.h>

#include <string>

#include "scenario.h"
#include "support/service_test.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kBearer = "Bearer 00Dsb0000000001!sandbox-session";
constexpr const char* kObject = "/services/data/v51.0/sobjects/Licence_Microsoft_365__c/";

TEST(SalesforceScenario, ReadsItsSectionStrictly) {
  const auto scenario = parseScenario(
      R"({"salesforce":{"user":"u","password":"p","securityToken":"t","sessionId":"S",)"
      R"("batchSize":3,"records":[{"ExternalId__c":"A"},{"Id":"a0X1","Name":"LIC-9"}]}})");
  ASSERT_TRUE(scenario) << scenario.error();
  EXPECT_EQ(scenario->salesforce.user, "u");
  EXPECT_EQ(scenario->salesforce.securityToken, "t");
  EXPECT_EQ(scenario->salesforce.sessionID, "S");
  EXPECT_EQ(scenario->salesforce.batchSize, 3);
  ASSERT_EQ(scenario->salesforce.records.size(), 2u);

  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"({"salesforce":{"pasword":"p"}})", "unknown member \"pasword\""},
      {R"({"salesforce":{"batchSize":0}})", "batchSize"},
      {R"({"salesforce":{"batchSize":2001}})", "batchSize"},
      {R"({"salesforce":{"records":{}}})", "records must be an array of objects"},
      {R"({"salesforce":{"records":[1]}})", "records must be an array of objects"},
      {R"({"salesforce":{"sessionId":""}})", "sessionId"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto result = parseScenario(c.text);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
  }
}

class SalesforceServiceTest : public testing::ServiceTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.salesforce.records = {json::Object{{"ExternalId__c", "A"}}};
    startSandbox(scenario);
  }

  platform::HttpResponse send(std::string method, const std::string& target,
                              std::vector<std::pair<std::string, std::string>> headers,
                              std::optional<std::string> body = std::nullopt) {
    auto answer = http_.send(
        {std::move(method), sandbox().baseURL() + target, std::move(headers), std::move(body)});
    EXPECT_TRUE(answer) << answer.error();
    return answer ? *answer : platform::HttpResponse{};
  }
};

TEST_F(SalesforceServiceTest, RefusesWhatSalesforceRefuses) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  const Headers rest = {{"Authorization", kBearer}, {"Content-Type", "application/json"}};
  const std::string id = "a0Xsb0000000001AAA";
  const struct {
    const char* name;
    const char* method;
    std::string target;
    Headers headers;
    std::optional<std::string> body;
    long status;
    const char* answerHolds;
  } cases[] = {
      {"login not SOAP",
       "POST",
       "/services/Soap/u/51.0",
       {},
       "user=x",
       500,
       "<faultcode>sf:INVALID_REQUEST</faultcode>"},
      {"no bearer",
       "GET",
       kObject + id,
       {},
       std::nullopt,
       401,
       R"([{"message":"Session expired or invalid","errorCode":"INVALID_SESSION_ID"}])"},
      {"another session",
       "GET",
       kObject + id,
       {{"Authorization", "Bearer other"}},
       std::nullopt,
       401,
       "INVALID_SESSION_ID"},
      {"version without v", "GET", "/services/data/51.0/sobjects/Licence_Microsoft_365__c/" + id,
       rest, std::nullopt, 404, "NOT_FOUND"},
      {"another object", "GET", "/services/data/v51.0/sobjects/Account/" + id, rest, std::nullopt,
       404, "NOT_FOUND"},
      {"unknown id", "GET", kObject + std::string("a0X000000000000AAA"), rest, std::nullopt, 404,
       "The requested resource does not exist"},
      {"create with an Id", "POST", kObject, rest, R"({"Id":"a0X1"})", 400,
       "INVALID_FIELD_FOR_INSERT_UPDATE"},
      {"update of the Name", "PATCH", kObject + id, rest, R"({"Name":"x"})", 400,
       "Unable to create/update fields: Name."},
      {"create not JSON", "POST", kObject, rest, "Id=1", 400, "JSON_PARSER_ERROR"},
      {"create as text",
       "POST",
       kObject,
       {{"Authorization", kBearer}},
       "{}",
       415,
       "UNSUPPORTED_MEDIA_TYPE"},
      {"query of another form", "GET", "/services/data/v51.0/query?q=DELETE%20Account", rest,
       std::nullopt, 400, "MALFORMED_QUERY"},
      {"query of another object", "GET",
       "/services/data/v51.0/query?q=SELECT%20Id%20FROM%20Account", rest, std::nullopt, 400,
       "INVALID_TYPE"},
      {"unknown locator", "GET", "/services/data/v51.0/query/01gsb0000000099-2", rest, std::nullopt,
       400, "INVALID_QUERY_LOCATOR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::HttpResponse answer = send(c.method, c.target, c.headers, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_NE(answer.body.find(c.answerHolds), std::string::npos) << answer.body;
  }
  ASSERT_EQ(sandbox().salesforce().records().size(), 1u);
  EXPECT_EQ(sandbox().salesforce().records()[0].size(), 3u);  // Id, Name, ExternalId__c
}

TEST_F(SalesforceServiceTest, ReadsAnswerWithAttributesAndResetRestoresTheScenario) {
  const std::vector<std::pair<std::string, std::string>> rest = {
      {"Authorization", kBearer}, {"Content-Type", "application/json"}};
  const platform::HttpResponse created = send("POST", kObject, rest, R"({"ExternalId__c":"B"})");
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(created.body, R"({"id":"a0Xsb0000000002AAA","success":true,"errors":[]})");

  const platform::HttpResponse read =
      send("GET", kObject + std::string("a0Xsb0000000002AAA"), rest);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body,
            R"({"attributes":{"type":"Licence_Microsoft_365__c","url":"/services/data/v51.0/)"
            R"(sobjects/Licence_Microsoft_365__c/a0Xsb0000000002AAA"},"Id":"a0Xsb0000000002AAA",)"
            R"("Name":"LIC-000002","ExternalId__c":"B"})");

  const platform::HttpResponse updated =
      send("PATCH", kObject + std::string("a0Xsb0000000002AAA"), rest, R"({"Statut__c":"On"})");
  EXPECT_EQ(updated.status, 204);
  EXPECT_EQ(updated.body, "");
  EXPECT_EQ(sandbox().salesforce().records().size(), 2u);

  const platform::HttpResponse held = send("GET", "/_sandbox/salesforce-records", {});
  EXPECT_EQ(held.status, 200);
  EXPECT_EQ(held.body, R"([{"Id":"a0Xsb0000000001AAA","Name":"LIC-000001","ExternalId__c":"A"},)"
                       R"({"Id":"a0Xsb0000000002AAA","Name":"LIC-000002","ExternalId__c":"B",)"
                       R"("Statut__c":"On"}])");

  sandbox().reset();
  ASSERT_EQ(sandbox().salesforce().records().size(), 1u);
}

}  // namespace
}  // namespace seatrelay::sandbox

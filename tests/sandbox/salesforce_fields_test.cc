// The licence object's fields as the fake Salesforce enforces and writes them, over HTTP: names
// and value types refused as a real org refuses them, values answered in Salesforce's forms,
// the describe list, the API versions served, and the scenario members that shape them.
#include <gtest/gtest.h>

#include <string>

#include "salesforce_rest_support.h"
#include "scenario.h"

namespace seatrelay::sandbox {
namespace {

using testing::kRecordsPath;

TEST(SalesforceScenario, ReadsExtraFieldsItemFaultsAndChecksStartingRecords) {
  const auto scenario = parseScenario(
      R"({"salesforce":{"extraFields":{"Score__c":"percent","Note__c":"textarea"},)"
      R"("records":[{"Score__c":0.5,"quantit__c":"3","NCE_Autorenew__c":true}],)"
      R"("itemFaults":[{"operation":"update","externalId":"SUB-1","statusCode":"X","message":"m",)"
      R"("fields":["Statut__c"]},{"operation":"create","nth":2,"statusCode":"Y"}]},)"
      R"("latencyMs":7})");
  ASSERT_TRUE(scenario) << scenario.error();
  EXPECT_EQ(scenario->salesforce.extraFields.size(), 2u);
  ASSERT_EQ(scenario->salesforce.itemFaults.size(), 2u);
  EXPECT_EQ(scenario->salesforce.itemFaults[0].operation, WriteOperation::Update);
  EXPECT_EQ(scenario->salesforce.itemFaults[0].fields, std::vector<std::string>{"Statut__c"});
  EXPECT_EQ(scenario->salesforce.itemFaults[1].nth, 2u);
  EXPECT_EQ(scenario->latency, std::chrono::milliseconds(7));

  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"({"salesforce":{"extraFields":{"A__c":"blob"}}})", "\"blob\" is not a field type"},
      {R"({"salesforce":{"extraFields":{"quantit__c":"double"}}})", "already a field"},
      {R"({"salesforce":{"extraFields":["A__c"]}})", "extraFields: must be an object"},
      {R"({"salesforce":{"records":[{"Foo__c":"x"}]}})",
       "records[0]: \"Foo__c\" is not a field of the object"},
      {R"({"salesforce":{"records":[{},{"Quantit__c":"three"}]}})",
       "records[1]: Quantit__c: Cannot deserialize instance of double from VALUE_STRING value "
       "three"},
      {R"({"salesforce":{"itemFaults":[{"operation":"delete","nth":1,"statusCode":"X"}]}})",
       "itemFaults[0]: operation must be"},
      {R"({"salesforce":{"itemFaults":[{"operation":"create","statusCode":"X"}]}})",
       "either nth (from 1) or externalId"},
      {R"({"salesforce":{"itemFaults":[{"operation":"create","nth":1,"externalId":"A",)"
       R"("statusCode":"X"}]}})",
       "either nth (from 1) or externalId"},
      {R"({"salesforce":{"itemFaults":[{"operation":"create","nth":1}]}})", "statusCode must be"},
      {R"({"salesforce":{"itemFaults":[{"operation":"create","nth":1,"statusCode":"X",)"
       R"("fields":[1]}]}})",
       "fields must be an array of strings"},
      {R"({"salesforce":{"itemFaults":{}}})", "itemFaults: must be an array"},
      {R"({"latencyMs":60001})", "latencyMs"},
      {R"({"latencyMs":-1})", "latencyMs"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto result = parseScenario(c.text);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
  }
}

class SalesforceFieldsTest : public testing::SalesforceRestTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.salesforce.extraFields = {{"Score__c", "percent"}};
    start(std::move(scenario));
  }
};

TEST_F(SalesforceFieldsTest, RefusesNamesAndValueTypesTheObjectDoesNotTake) {
  const std::string record = std::string(kRecordsPath) + "a0Xsb0000000001AAA";
  const struct {
    const char* name;
    const char* method;
    std::string target;
    const char* body;
    const char* answer;
  } cases[] = {
      {"a field the object lacks", "POST", kRecordsPath, R"({"Foo__c":"x"})",
       R"([{"message":"No such column 'Foo__c' on sobject of type Licence_Microsoft_365__c",)"
       R"("errorCode":"INVALID_FIELD"}])"},
      {"an update naming one", "PATCH", record, R"({"Statut__c":"On","Foo__c":"x"})",
       R"([{"message":"No such column 'Foo__c' on sobject of type Licence_Microsoft_365__c",)"
       R"("errorCode":"INVALID_FIELD"}])"},
      {"a text for a number", "POST", kRecordsPath, R"({"Quantit__c":"three"})",
       R"([{"message":"Cannot deserialize instance of double from VALUE_STRING value three or )"
       R"(request may be missing a required field at [line:1, column:15]",)"
       R"("errorCode":"JSON_PARSER_ERROR"}])"},
      {"a number for a text", "PATCH", record, R"({"Produit__c":5})",
       R"([{"message":"Cannot deserialize instance of string from VALUE_NUMBER_INT value 5 or )"
       R"(request may be missing a required field at [line:1, column:15]",)"
       R"("errorCode":"JSON_PARSER_ERROR"}])"},
      {"a fraction for a text", "POST", kRecordsPath, R"({"SKU__c":1.5})",
       "instance of string from VALUE_NUMBER_FLOAT value 1.5 or request may be missing a "
       "required field at [line:1, column:11]"},
      {"an object for a text", "POST", kRecordsPath, R"({"Produit__c":{"a":1}})",
       "instance of string from START_OBJECT value { or"},
      {"a text for a boolean", "POST", kRecordsPath, R"({"NCE_Autorenew__c":"true"})",
       "instance of boolean from VALUE_STRING value true or request may be missing a required "
       "field at [line:1, column:21]"},
      {"a number for a boolean", "POST", kRecordsPath, R"({"NCE_Autorenew__c":1})",
       "instance of boolean from VALUE_NUMBER_INT value 1 or"},
      {"a number for an extra percent field", "POST", kRecordsPath, R"({"Score__c":"half"})",
       "instance of double from VALUE_STRING value half or"},
      {"a date for a datetime", "POST", kRecordsPath, R"({"NCE_Date_expiration__c":"2024-03-01"})",
       "instance of datetime from VALUE_STRING value 2024-03-01 or request may be missing a "
       "required field at [line:1, column:27]"},
      {"a datetime without its zone", "POST", kRecordsPath,
       R"({"NCE_Date_expiration__c":"2024-03-01T09:05:07"})", "instance of datetime"},
      {"a datetime that does not exist", "POST", kRecordsPath,
       R"({"NCE_Date_expiration__c":"2023-02-29T09:05:07Z"})", "instance of datetime"},
      {"an hour out of range", "POST", kRecordsPath,
       R"({"NCE_Date_expiration__c":"2024-03-01T24:00:00+0000"})", "instance of datetime"},
      {"a blank for the T", "POST", kRecordsPath,
       R"({"NCE_Date_expiration__c":"2024-03-01 09:05:07Z"})", "instance of datetime"},
      {"a number for a datetime", "POST", kRecordsPath, R"({"NCE_Date_expiration__c":5})",
       "instance of datetime from VALUE_NUMBER_INT value 5 or"},
      {"the place on a later line", "POST", kRecordsPath,
       "{\"ExternalId__c\":\"A\",\n  \"Quantit__c\": [\"x\"]}",
       "instance of double from START_ARRAY value [ or request may be missing a required field at "
       "[line:2, column:17]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = rest(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_NE(answer.body.find(c.answer), std::string::npos) << answer.body;
  }
  EXPECT_TRUE(sandbox_->salesforce().records().empty());
}

TEST_F(SalesforceFieldsTest, AcceptsEachFormSalesforceTakesAndHoldsTheValuesAsSent) {
  const char* accepted[] = {
      R"({"NCE_Date_expiration__c":"2024-03-01T09:05:07Z"})",
      R"({"NCE_Date_expiration__c":"2024-03-01T09:05:07+0000"})",
      R"({"NCE_Date_expiration__c":"2024-03-01T09:05:07.123+00:00"})",
      R"({"NCE_Date_expiration__c":"2024-03-01T09:05:07-05:00","NCE_Autorenew__c":true})",
      R"({"NCE_Date_expiration__c":null,"Quantit__c":-2.5,"Score__c":0})",
      R"({"externalid__c":"lower","QUANTIT__C":"7"})",
  };
  for (const char* body : accepted) {
    SCOPED_TRACE(body);
    EXPECT_EQ(rest("POST", kRecordsPath, body).status, 201);
  }
  const auto held = client()->Get("/_sandbox/salesforce-records");
  ASSERT_TRUE(held);
  EXPECT_NE(held->body.find(R"("NCE_Date_expiration__c":"2024-03-01T09:05:07.123+00:00")"),
            std::string::npos);
  // Names take the field's own spelling; a number sent as text is held as that number.
  EXPECT_NE(held->body.find(R"("Name":"LIC-000006","ExternalId__c":"lower","Quantit__c":7})"),
            std::string::npos)
      << held->body;
}

TEST_F(SalesforceFieldsTest, AnswersValuesInSalesforceFormsWhateverFormTheyWereSentIn) {
  ASSERT_EQ(rest("POST", kRecordsPath,
                 R"({"ExternalId__c":"V-1","Quantit__c":3,"Prix_unitaire__c":10.35,)"
                 R"("NCE_Term__c":"12","NCE_Autorenew__c":false,)"
                 R"("NCE_Date_expiration__c":"2025-06-30T00:00:00Z",)"
                 R"("Date_de_creation__c":"2024-06-30T10:15:00+0000","Produit__c":"",)"
                 R"("Client_final__c":"Café"})")
                .status,
            201);
  ASSERT_EQ(rest("POST", testing::kCollectionsPath,
                 collection({R"("externalid__c":"V-2","Quantit__c":12345678,)"
                             R"("Prix_unitaire__c":0.0005,)"
                             R"("NCE_Date_expiration__c":"2024-03-01T00:30:00.25+01:00")"}))
                .status,
            200);

  const Answer queried =
      rest("GET",
           "/services/data/v58.0/query?q=SELECT%20Name,%20Id,%20ExternalId__c,%20quantit__c,"
           "%20Prix_unitaire__c,%20NCE_Term__c,%20NCE_Autorenew__c,%20NCE_Date_expiration__c,"
           "%20Date_de_creation__c,%20Produit__c,%20Statut__c%20FROM%20Licence_Microsoft_365__c");
  EXPECT_EQ(queried.status, 200);
  EXPECT_EQ(queried.body,
            R"({"totalSize":2,"done":true,"records":[)"
            R"({"attributes":{"type":"Licence_Microsoft_365__c","url":"/services/data/v58.0/)"
            R"(sobjects/Licence_Microsoft_365__c/a0Xsb0000000001AAA"},"Name":"LIC-000001",)"
            R"("Id":"a0Xsb0000000001AAA","ExternalId__c":"V-1","Quantit__c":3.0,)"
            R"("Prix_unitaire__c":10.35,"NCE_Term__c":12.0,"NCE_Autorenew__c":false,)"
            R"("NCE_Date_expiration__c":"2025-06-30T00:00:00.000+0000",)"
            R"("Date_de_creation__c":"2024-06-30T10:15:00+0000","Produit__c":null,)"
            R"("Statut__c":null},)"
            R"({"attributes":{"type":"Licence_Microsoft_365__c","url":"/services/data/v58.0/)"
            R"(sobjects/Licence_Microsoft_365__c/a0Xsb0000000002AAA"},"Name":"LIC-000002",)"
            R"("Id":"a0Xsb0000000002AAA","ExternalId__c":"V-2","Quantit__c":1.2345678E7,)"
            R"("Prix_unitaire__c":5.0E-4,"NCE_Term__c":null,"NCE_Autorenew__c":null,)"
            R"("NCE_Date_expiration__c":"2024-02-29T23:30:00.250+0000",)"
            R"("Date_de_creation__c":null,"Produit__c":null,"Statut__c":null}]})");

  const std::string record = std::string(kRecordsPath) + "a0Xsb0000000001AAA";
  const Answer read = rest("GET", record);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body,
            R"({"attributes":{"type":"Licence_Microsoft_365__c","url":"/services/data/v51.0/)"
            R"(sobjects/Licence_Microsoft_365__c/a0Xsb0000000001AAA"},"Id":"a0Xsb0000000001AAA",)"
            R"("Name":"LIC-000001","ExternalId__c":"V-1","Quantit__c":3.0,)"
            R"("Prix_unitaire__c":10.35,"NCE_Term__c":12.0,"NCE_Autorenew__c":false,)"
            R"("NCE_Date_expiration__c":"2025-06-30T00:00:00.000+0000",)"
            R"("Date_de_creation__c":"2024-06-30T10:15:00+0000","Produit__c":null,)"
            R"("Client_final__c":"Café"})");
  const Answer chosen = rest("GET", record + "?fields=quantit__c,Name,Statut__c");
  EXPECT_EQ(chosen.body,
            R"({"attributes":{"type":"Licence_Microsoft_365__c","url":"/services/data/v51.0/)"
            R"(sobjects/Licence_Microsoft_365__c/a0Xsb0000000001AAA"},"Quantit__c":3.0,)"
            R"("Name":"LIC-000001","Statut__c":null})");
  const Answer unknown = rest("GET", record + "?fields=Name,Foo__c");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_NE(unknown.body.find("No such column 'Foo__c' on entity 'Licence_Microsoft_365__c'."),
            std::string::npos);

  // What is held stays as sent.
  const json::Object held = sandbox_->salesforce().records().at(0);
  EXPECT_EQ(json::write(held),
            R"({"Id":"a0Xsb0000000001AAA","Name":"LIC-000001","ExternalId__c":"V-1",)"
            R"("Quantit__c":3,"Prix_unitaire__c":10.35,"NCE_Term__c":12,"NCE_Autorenew__c":false,)"
            R"("NCE_Date_expiration__c":"2025-06-30T00:00:00Z",)"
            R"("Date_de_creation__c":"2024-06-30T10:15:00+0000","Produit__c":"",)"
            R"("Client_final__c":"Café"})");
}

TEST_F(SalesforceFieldsTest, AQueryNamingNoFieldIsRefusedWithThePlaceOfTheName) {
  const Answer answer = rest("GET",
                             "/services/data/v51.0/query?q=SELECT%20Name,%20Foo__c%20FROM%20"
                             "Licence_Microsoft_365__c");
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body,
            R"([{"message":"\nSELECT Name, Foo__c FROM Licence_Microsoft_365__c\n)"
            R"(             ^\nERROR at Row:1:Column:14\nNo such column 'Foo__c' on entity )"
            R"('Licence_Microsoft_365__c'. If you are attempting to use a custom field, be sure )"
            R"(to append the '__c' after the custom field name. Please reference your WSDL or )"
            R"(the describe call for the appropriate names.","errorCode":"INVALID_FIELD"}])");
}

TEST_F(SalesforceFieldsTest, DescribeListsEveryFieldWithItsType) {
  const Answer answer = rest("GET", std::string(kRecordsPath) + "describe");
  ASSERT_EQ(answer.status, 200);
  const auto described = json::parse(answer.body);
  ASSERT_TRUE(described);
  EXPECT_EQ(described->find("name")->text(), testing::kLicenceObject);
  const json::Array& fields = *described->find("fields")->asArray();
  EXPECT_EQ(fields.size(), 30u);  // the licence object's 29 and the scenario's extra one
  const struct {
    const char* name;
    const char* type;
    bool createable;
  } expected[] = {
      {"Id", "id", false},
      {"Name", "string", false},
      {"SystemModstamp", "datetime", false},
      {"OwnerId", "reference", true},
      {"Compte__c", "reference", true},
      {"Email_client_final__c", "email", true},
      {"Prix_unitaire__c", "currency", true},
      {"Quantit__c", "double", true},
      {"NCE_Autorenew__c", "boolean", true},
      {"NCE_Date_expiration__c", "datetime", true},
      {"Score__c", "percent", true},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const json::Value* field = nullptr;
    for (const json::Value& f : fields) {
      if (f.find("name")->text() == e.name) field = &f;
    }
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->find("type")->text(), e.type);
    EXPECT_EQ(*field->find("createable")->asBool(), e.createable);
    EXPECT_EQ(*field->find("updateable")->asBool(), e.createable);
  }
}

TEST_F(SalesforceFieldsTest, ServesTheApiVersionsSalesforceServesOnEveryRestRoute) {
  const std::string query = "/query?q=SELECT%20Id%20FROM%20Licence_Microsoft_365__c";
  const std::string object = "/sobjects/Licence_Microsoft_365__c/";
  const struct {
    const char* version;
    const char* method;
    std::string resource;
    int status;
  } cases[] = {
      {"v51.0", "GET", query, 200},
      {"v31.0", "GET", query, 200},
      {"v66.0", "GET", query, 200},
      {"v30.0", "GET", query, 410},
      {"v20.0", "GET", object + "a0Xsb0000000001AAA", 410},
      {"v19.0", "GET", query, 404},
      {"v67.0", "GET", query, 404},
      {"v51", "GET", query, 404},
      {"v51.5", "GET", query, 404},
      {"v051.0", "GET", query, 404},
      {"v67.0", "POST", object, 404},
      {"v67.0", "GET", "/query/01gsb0000000001-2", 404},
      {"v67.0", "PATCH", object + "a0Xsb0000000001AAA", 404},
      {"v67.0", "GET", object + "describe", 404},
      {"v41.0", "POST", "/composite/sobjects", 404},
      {"v41.0", "GET", "/composite/sobjects/Licence_Microsoft_365__c?ids=a&fields=Id", 404},
      {"v42.0", "POST", "/composite/sobjects", 200},
      {"v30.0", "PATCH", "/composite/sobjects", 410},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.version + c.resource);
    const Answer answer = rest(c.method, "/services/data/" + std::string(c.version) + c.resource,
                               c.method == std::string("GET") ? "" : collection({}));
    EXPECT_EQ(answer.status, c.status) << answer.body;
    if (c.status == 404) {
      EXPECT_EQ(answer.body,
                R"([{"message":"The requested resource does not exist","errorCode":"NOT_FOUND"}])");
    }
    if (c.status == 410) {
      EXPECT_NE(answer.body.find(R"("errorCode":"GONE")"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

// The fake index maps new fields as Elasticsearch's dynamic mapping does: the first value of a
// field fixes its type, a later value that type cannot index refuses the whole document (and
// leaves the mapping as it was), and what fits may still be changed on the way in: a long
// keeps 12 of 12.5, a float 19.989999771118164 of 19.99.
#include <gtest/gtest.h>

#include <string>

#include "search_test_support.h"

namespace seatrelay::sandbox {
namespace {

using testing::at;
using testing::bodyOf;

class DynamicMappingTest : public testing::SearchTest {
 protected:
  void SetUp() override { startSearch(); }
};

TEST_F(DynamicMappingTest, TheFirstValueFixesTheTypeAndLaterValuesMustFitIt) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    const char* path;
    const char* type;
    int secondStatus;
  };
  const Case cases[] = {
      {"a date, then an empty string", R"({"d":"2025-06-30T00:00:00+0000"})", R"({"d":""})", "d",
       "date", 400},
      {"a date, then words", R"({"d":"2025-06-30"})", R"({"d":"soon"})", "d", "date", 400},
      {"a date, then milliseconds", R"({"d":"2025-06-30"})", R"({"d":1751241600000})", "d", "date",
       201},
      {"an empty string, then a date", R"({"d":""})", R"({"d":"2025-06-30T00:00:00+0000"})", "d",
       "text", 201},
      {"an integer, then a fraction", R"({"n":20})", R"({"n":33.75})", "n", "long", 201},
      {"an integer, then a numeric string", R"({"n":20})", R"({"n":"21"})", "n", "long", 201},
      {"an integer, then an empty string", R"({"n":20})", R"({"n":""})", "n", "long", 201},
      {"an integer, then words", R"({"n":20})", R"({"n":"twenty"})", "n", "long", 400},
      {"an integer, then true", R"({"n":20})", R"({"n":true})", "n", "long", 400},
      {"a fraction, then an integer", R"({"n":33.75})", R"({"n":20})", "n", "float", 201},
      {"a huge integer", R"({"n":1})", R"({"n":12345678901234567890})", "n", "long", 400},
      {"true, then \"false\"", R"({"b":true})", R"({"b":"false"})", "b", "boolean", 201},
      {"true, then \"yes\"", R"({"b":true})", R"({"b":"yes"})", "b", "boolean", 400},
      {"words, then a number", R"({"s":"x"})", R"({"s":12})", "s", "text", 201},
      {"an object, then a word", R"({"o":{"a":1}})", R"({"o":"flat"})", "o", "object", 400},
      {"a word, then an object", R"({"o":"flat"})", R"({"o":{"a":1}})", "o", "text", 400},
      {"null adds nothing", R"({"z":null})", R"({"z":"2025-06-30"})", "z", "date", 201},
      {"an empty array adds nothing", R"({"t":[]})", R"({"t":"x"})", "t", "text", 201},
      {"an array takes its values' type", R"({"t":[1,2]})", R"({"t":["a"]})", "t", "long", 400},
      {"nested fields", R"({"additionalData":{"nceExpirationDate":"2025-06-30T00:00:00+0000"}})",
       R"({"additionalData":{"nceExpirationDate":""}})", "additionalData.nceExpirationDate", "date",
       400},
      {"a dotted name is a path", R"({"a.b":1})", R"({"a":{"b":"x"}})", "a.b", "long", 400},
      {"the keyword sub-field", R"({"s":"x"})", R"({"s":"y"})", "s.keyword", "keyword", 201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox_->reset();
    ASSERT_EQ(putDocument("1", c.first), 201);
    EXPECT_EQ(putDocument("2", c.second), c.secondStatus);
    EXPECT_EQ(fieldType(c.path), c.type);
    EXPECT_EQ(sandbox_->documents().get("2").has_value(), c.secondStatus == 201);
  }
}

TEST_F(DynamicMappingTest, RefusesAValueItsFieldCannotIndexWithElasticsearchsAnswer) {
  ASSERT_EQ(putDocument("SUB-1", R"({"vendorName":"Microsoft","additionalData":{)"
                                 R"("nceExpirationDate":"2025-06-30T00:00:00+0000"}})"),
            201);
  const auto refused = put("/techdata-subs/_doc/SUB-2",
                           R"({"vendorName":"Adobe","additionalData":{"nceExpirationDate":""},)"
                           R"("newField":1})");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  const std::string reason =
      "[1:61] failed to parse field [additionalData.nceExpirationDate] of type [date] in "
      "document with id 'SUB-2'. Preview of field's value: ''";
  EXPECT_EQ(refused->body,
            json::write(json::Object{
                {"error",
                 json::Object{
                     {"root_cause", json::Array{json::Object{{"type", "document_parsing_exception"},
                                                             {"reason", reason}}}},
                     {"type", "document_parsing_exception"},
                     {"reason", reason},
                     {"caused_by", json::Object{{"type", "illegal_argument_exception"},
                                                {"reason", "cannot parse empty date"}}}}},
                {"status", 400}}));
  // Nothing of the refused document reached the index, its new field included.
  EXPECT_FALSE(sandbox_->documents().get("SUB-2").has_value());
  EXPECT_EQ(fieldType("newField"), "");

  const auto words = put("/techdata-subs/_doc/SUB-3",
                         "{\n  \"additionalData\": {\"nceExpirationDate\": \"June\"}\n}");
  EXPECT_EQ(at(bodyOf(words), "error.reason").text(),
            "[2:43] failed to parse field [additionalData.nceExpirationDate] of type [date] in "
            "document with id 'SUB-3'. Preview of field's value: 'June'");
  EXPECT_EQ(at(bodyOf(words), "error.caused_by.reason").text(),
            "failed to parse date field [June] with format "
            "[strict_date_optional_time||epoch_millis]");
  EXPECT_EQ(at(bodyOf(words), "error.caused_by.caused_by.type").text(),
            "date_time_parse_exception");

  const auto concrete = put("/techdata-subs/_doc/SUB-4", R"({"additionalData":"none"})");
  EXPECT_EQ(at(bodyOf(concrete), "error.reason").text(),
            "[1:19] object mapping for [additionalData] tried to parse field [additionalData] as "
            "object, but found a concrete value");
  const auto metadata = put("/techdata-subs/_doc/SUB-5", R"({"_id":"other"})");
  EXPECT_EQ(metadata->status, 400);
  EXPECT_EQ(at(bodyOf(metadata), "error.type").text(), "document_parsing_exception");
}

TEST_F(DynamicMappingTest, ARefusedFirstDocumentLeavesTheNewIndexWithoutFields) {
  // Date detection reads 2025-02-30 as a date; indexing it then finds no such day.
  EXPECT_EQ(putDocument("1", R"({"x":1,"d":"2025-02-30"})"), 400);
  const auto mapping = get("/techdata-subs/_mapping");
  ASSERT_TRUE(mapping);
  EXPECT_EQ(mapping->body, R"({"techdata-subs":{"mappings":{}}})");
}

TEST_F(DynamicMappingTest, KeepsATruncatedNumberInTheSourceAndItsTypeInTheMapping) {
  ASSERT_EQ(putDocument("1", R"({"unitPrice":20,"price":19.99})"), 201);
  ASSERT_EQ(putDocument("2", R"({"unitPrice":33.75,"price":"7"})"), 201);
  EXPECT_EQ(fieldType("unitPrice"), "long");
  EXPECT_EQ(fieldType("price"), "float");
  // The source keeps what was sent; the index keeps 33 and a float's approximation of 19.99.
  EXPECT_EQ(at(bodyOf(get("/techdata-subs/_doc/2")), "_source.unitPrice").asDouble(), 33.75);
  const auto second = sandbox_->documents().get("2");
  ASSERT_TRUE(second);
  EXPECT_EQ(json::write(second->fields.at("unitPrice")[0]), "33");
  EXPECT_EQ(json::write(second->fields.at("price")[0]), "7");
  EXPECT_EQ(json::write(sandbox_->documents().get("1")->fields.at("price")[0]),
            "19.989999771118164");
}

TEST_F(DynamicMappingTest, ShowsTheMappingAsGetMappingAnswersIt) {
  const auto missing = get("/techdata-subs/_mapping");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(at(bodyOf(missing), "error.type").text(), "index_not_found_exception");
  EXPECT_EQ(at(bodyOf(missing), "error.root_cause.0.index").text(), "techdata-subs");

  ASSERT_EQ(putDocument("1", R"({"sku":"CFQ7TTC0LFLX:0001","quantity":8,"unitPrice":33.75,)"
                             R"("createdDate":"2023-07-01T09:30:00+0000","renew":true,)"
                             R"("signed":"2024/01/31","additionalData":{"term":12},)"
                             R"("subscriptionHistory":[{"createdOn":"2024-02-10T11:20:00+0000"}],)"
                             R"("empty":{},"nothing":null})"),
            201);
  const auto mapping = get("/techdata-subs/_mapping");
  ASSERT_TRUE(mapping);
  EXPECT_EQ(mapping->status, 200);
  EXPECT_EQ(mapping->body,
            R"({"techdata-subs":{"mappings":{"properties":{)"
            R"("additionalData":{"properties":{"term":{"type":"long"}}},)"
            R"("createdDate":{"type":"date"},"empty":{"type":"object"},)"
            R"("quantity":{"type":"long"},"renew":{"type":"boolean"},)"
            R"("signed":{"type":"date","format":"yyyy/MM/dd HH:mm:ss||yyyy/MM/dd||epoch_millis"},)"
            R"("sku":{"type":"text","fields":{"keyword":{"type":"keyword","ignore_above":256}}},)"
            R"("subscriptionHistory":{"properties":{"createdOn":{"type":"date"}}},)"
            R"("unitPrice":{"type":"float"}}}}})");
  EXPECT_EQ(json::write(sandbox_->documents().get("1")->fields.at("createdDate")[0]),
            "1688203800000");
  EXPECT_EQ(
      json::write(sandbox_->documents().get("1")->fields.at("subscriptionHistory.createdOn")[0]),
      "1707564000000");
}

// By default the sandbox maps as Elasticsearch does: without a template, the first expiry date
// makes the field a date and a later "" is refused with 400, the trap the template exists for.
TEST(DynamicMappingDefault, RefusesWhatElasticsearchRefusesWithoutATemplate) {
  Sandbox sandbox;  // the default scenario: no template installed
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const httplib::Headers auth{
      {"Authorization", "Basic " + testing::base64("elastic:sandbox-password")}};
  ASSERT_EQ(client
                .Put("/techdata-subs/_doc/1", auth,
                     R"({"additionalData":{"nceExpirationDate":"2025-06-30T00:00:00+0000"}})",
                     "application/json")
                ->status,
            201);
  const auto refused =
      client.Put("/techdata-subs/_doc/2", auth, R"({"additionalData":{"nceExpirationDate":""}})",
                 "application/json");
  EXPECT_EQ(refused->status, 400);
  EXPECT_NE(refused->body.find("document_parsing_exception"), std::string::npos) << refused->body;
  EXPECT_FALSE(sandbox.documents().get("2"));
}

// A scenario's templates are there from the start (and after reset()): a cluster where the
// template was installed beforehand.
TEST(DynamicMappingDefault, AScenarioTemplateMapsTheIndexFromTheStart) {
  Scenario scenario;
  auto body = json::parse(R"({"index_patterns":["techdata-subs"],"template":{"mappings":)"
                          R"({"properties":{"d":{"type":"date","ignore_malformed":true}}}}})");
  ASSERT_TRUE(body.ok());
  scenario.search.templates = {{"subs", *body}};
  Sandbox sandbox(scenario);
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const httplib::Headers auth{
      {"Authorization", "Basic " + testing::base64("elastic:sandbox-password")}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(
        client.Put("/techdata-subs/_doc/1", auth, R"({"d":"2025-06-30"})", "application/json")
            ->status,
        201);
    EXPECT_EQ(client.Put("/techdata-subs/_doc/2", auth, R"({"d":""})", "application/json")->status,
              201);
    sandbox.reset();
    EXPECT_TRUE(sandbox.search().templates().get("subs"));
  }
}

TEST(DynamicMappingLenient, StoresWhatElasticsearchWouldRefuseUnlessAskedToRefuse) {
  Scenario scenario;
  scenario.search.enforceMapping = false;  // lenient, as ignore_malformed would be
  Sandbox sandbox(scenario);
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const httplib::Headers auth{
      {"Authorization", "Basic " + testing::base64("elastic:sandbox-password")}};
  ASSERT_EQ(
      client.Put("/techdata-subs/_doc/1", auth, R"({"d":"2025-06-30","n":1})", "application/json")
          ->status,
      201);
  ASSERT_EQ(client
                .Put("/techdata-subs/_doc/2", auth, R"({"d":"","n":"many","o":{"x":1}})",
                     "application/json")
                ->status,
            201);
  const auto second = sandbox.documents().get("2");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->source, R"({"d":"","n":"many","o":{"x":1}})");
  EXPECT_EQ(second->ignored, (std::vector<std::string>{"d", "n"}));
  EXPECT_EQ(second->fields.at("o.x").size(), 1u);
  const std::optional<FieldMapping> mapping = sandbox.search().index().mapping();
  ASSERT_TRUE(mapping);
  EXPECT_EQ(typeName(findField(*mapping, "d")->type), "date");
  EXPECT_EQ(typeName(findField(*mapping, "o.x")->type), "long");
}

}  // namespace
}  // namespace seatrelay::sandbox

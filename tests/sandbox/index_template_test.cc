// Index templates in the fake index: stored, replaced, read back and deleted as Elasticsearch
// answers; applied when the index is created by its first write, their explicit types winning
// over dynamic ones; refused when Elasticsearch would refuse them.
#include <gtest/gtest.h>

#include <string>

#include "search_test_support.h"

namespace seatrelay::sandbox {
namespace {

using testing::at;
using testing::bodyOf;

// A template that maps every member of the program's subscription documents, with the dates
// as dates that may be empty.
constexpr const char* kSubscriptionsTemplate = R"({
  "index_patterns": ["techdata-subs"],
  "priority": 100,
  "template": {
    "settings": {"number_of_shards": 1},
    "mappings": {
      "dynamic": "strict",
      "properties": {
        "sf_id": {"type": "keyword"}, "sf_name": {"type": "keyword"},
        "sf_account_id": {"type": "keyword"}, "sf_abonnement_id": {"type": "keyword"},
        "additionalData": {"properties": {
          "domain": {"type": "keyword"}, "MsSubscriptionId": {"type": "keyword"},
          "microsoftId": {"type": "keyword"}, "nceAutoRenewStatus": {"type": "keyword"},
          "nceCommitmentTerm": {"type": "integer"},
          "nceExpirationDate": {"type": "date", "ignore_malformed": true},
          "billingFrequency": {"type": "keyword"}, "microsoftProductType": {"type": "keyword"},
          "listingName": {"type": "text", "fields": {"keyword": {"type": "keyword"}}}}},
        "article": {"type": "keyword"},
        "company": {"type": "text", "fields": {"keyword": {"type": "keyword", "ignore_above": 256}}},
        "createdDate": {"type": "date", "ignore_malformed": true},
        "currencyCode": {"type": "keyword"}, "currencySymbol": {"type": "keyword"},
        "endCustomerEmail": {"type": "keyword"}, "endCustomerName": {"type": "text"},
        "endCustomerPO": {"type": "keyword"}, "lineStatus": {"type": "keyword"},
        "name": {"type": "text"}, "orderNumber": {"type": "keyword"},
        "orderSource": {"type": "keyword"}, "paymentMethod": {"type": "keyword"},
        "productType": {"type": "keyword"}, "quantity": {"type": "long"},
        "resellerPO": {"type": "keyword"}, "sku": {"type": "keyword"}, "status": {"type": "keyword"},
        "subscriptionHistory": {"type": "nested", "properties": {
          "createdBy": {"type": "keyword"},
          "createdOn": {"type": "date", "format": "yyyy-MM-dd'T'HH:mm:ssZ"},
          "message": {"type": "text"}, "sku": {"type": "keyword"}, "totalSeats": {"type": "long"}}},
        "unitPrice": {"type": "double"},
        "updatedDate": {"type": "date", "ignore_malformed": true},
        "vendorId": {"type": "keyword"}, "vendorName": {"type": "keyword"}}}}})";

// Two subscriptions as the program writes them: a Microsoft one with its dates and a whole
// price, an Adobe one with empty dates, a price with cents and no history.
constexpr const char* kMicrosoft =
    R"({"sf_id":"a0Xsb0000000001AAA","sf_name":"LIC-000001","sf_account_id":"001sb0000000001AAA",)"
    R"("sf_abonnement_id":"","additionalData":{"domain":"boulangerie.example","MsSubscriptionId":)"
    R"("0f3c","microsoftId":"9a1b","nceAutoRenewStatus":"Enabled","nceCommitmentTerm":12,)"
    R"("nceExpirationDate":"2025-06-30T00:00:00+0000","billingFrequency":"Annual",)"
    R"("microsoftProductType":"NCE","listingName":"Microsoft 365 E3"},"article":"CFQ7TTC0LFLX",)"
    R"("company":"Boulangerie Élodie SARL","createdDate":"2023-07-01T09:30:00+0000",)"
    R"("currencyCode":"EUR","currencySymbol":"€","endCustomerEmail":"it@example.com",)"
    R"("endCustomerName":"Boulangerie Élodie SARL","endCustomerPO":"PO-1","lineStatus":"Active",)"
    R"("name":"Microsoft 365 E3","orderNumber":"7000001","orderSource":"StreamOne",)"
    R"("paymentMethod":"Invoice","productType":"Subscription","quantity":8,"resellerPO":"RPO-1",)"
    R"("sku":"CFQ7TTC0LFLX:0001","status":"Active","subscriptionHistory":[{"createdBy":"api",)"
    R"("createdOn":"2024-02-10T11:20:00+0000","message":"Seat quantity changed",)"
    R"("sku":"CFQ7TTC0LFLX:0001","totalSeats":8}],"unitPrice":20,)"
    R"("updatedDate":"2024-05-02T14:05:00+0000","vendorId":"1","vendorName":"Microsoft"})";
constexpr const char* kAdobe =
    R"({"sf_id":"","sf_name":"","sf_account_id":"","sf_abonnement_id":"","additionalData":)"
    R"({"domain":"","MsSubscriptionId":"","microsoftId":"","nceAutoRenewStatus":"",)"
    R"("nceCommitmentTerm":0,"nceExpirationDate":"","billingFrequency":"",)"
    R"("microsoftProductType":"","listingName":"Acrobat Pro"},"article":"65304521",)"
    R"("company":"Müller & Söhne GmbH","createdDate":"","currencyCode":"EUR",)"
    R"("currencySymbol":"€","endCustomerEmail":"","endCustomerName":"Müller & Söhne GmbH",)"
    R"("endCustomerPO":"","lineStatus":"Active","name":"Acrobat Pro for teams",)"
    R"("orderNumber":"7000002","orderSource":"StreamOne","paymentMethod":"Invoice",)"
    R"("productType":"Subscription","quantity":3,"resellerPO":"","sku":"65304521",)"
    R"("status":"Active","subscriptionHistory":null,"unitPrice":19.99,"updatedDate":"",)"
    R"("vendorId":"2","vendorName":"Adobe"})";

class IndexTemplateTest : public testing::SearchTest {
 protected:
  void SetUp() override { startSearch(); }

  httplib::Result putTemplate(const std::string& name, const std::string& body) const {
    return put("/_index_template/" + name, body);
  }
};

TEST_F(IndexTemplateTest, AnExplicitMappingTakesTheDocumentsDynamicMappingRefuses) {
  // Without a template the first document's date makes the second one's "" a refusal.
  ASSERT_EQ(putDocument("SUB-1001-A", kMicrosoft), 201);
  EXPECT_EQ(putDocument("SUB-1001-B", kAdobe), 400);
  EXPECT_EQ(fieldType("unitPrice"), "long");

  sandbox_->reset();
  const auto installed = putTemplate("techdata-subs", kSubscriptionsTemplate);
  ASSERT_TRUE(installed);
  ASSERT_EQ(installed->status, 200) << installed->body;
  EXPECT_EQ(installed->body, R"({"acknowledged":true})");
  EXPECT_EQ(putDocument("SUB-1001-B", kAdobe), 201);
  EXPECT_EQ(putDocument("SUB-1001-A", kMicrosoft), 201);
  EXPECT_EQ(fieldType("unitPrice"), "double");
  EXPECT_EQ(fieldType("additionalData.nceExpirationDate"), "date");
  EXPECT_EQ(fieldType("subscriptionHistory"), "nested");
  EXPECT_EQ(fieldType("company.keyword"), "keyword");
  const auto adobe = sandbox_->documents().get("SUB-1001-B");
  ASSERT_TRUE(adobe);
  EXPECT_EQ(json::write(adobe->fields.at("unitPrice")[0]), "19.99");
  EXPECT_EQ(adobe->ignored, (std::vector<std::string>{"additionalData.nceExpirationDate",
                                                      "createdDate", "updatedDate"}));
  EXPECT_EQ(
      json::write(
          sandbox_->documents().get("SUB-1001-A")->fields.at("subscriptionHistory.createdOn")[0]),
      "1707564000000");
  const json::Value index = bodyOf(get("/techdata-subs"));
  EXPECT_EQ(at(index, "techdata-subs.settings.index.number_of_shards").text(), "1");
  EXPECT_EQ(at(index, "techdata-subs.mappings.dynamic").text(), "strict");
  // The mapping stays as the template made it: strict, nothing added.
  EXPECT_EQ(putDocument("SUB-X", R"({"sku":"1","extra":true})"), 400);
}

TEST_F(IndexTemplateTest, PutReplacesAndGetAndDeleteAnswerAsElasticsearch) {
  const std::string first =
      R"({"index_patterns":"techdata-*","priority":5,"version":1,)"
      R"("template":{"settings":{"index":{"mapping":{"ignore_malformed":true}}},)"
      R"("mappings":{"_doc":{"properties":{"sku":{"type":"keyword"}}}}}})";
  ASSERT_EQ(putTemplate("subs", first)->status, 200);
  ASSERT_EQ(putTemplate("subs", first)->status, 200);  // again: safe to repeat
  const auto got = get("/_index_template/subs");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body,
            R"({"index_templates":[{"name":"subs","index_template":{"index_patterns":)"
            R"(["techdata-*"],"template":{"settings":{"index":{"mapping":{"ignore_malformed":)"
            R"("true"}}},"mappings":{"properties":{"sku":{"type":"keyword"}}}},"composed_of":[],)"
            R"("priority":5,"version":1}}]})");

  ASSERT_EQ(putTemplate("subs", R"({"index_patterns":["techdata-subs"],"priority":7})")->status,
            200);
  EXPECT_EQ(
      at(bodyOf(get("/_index_template/subs")), "index_templates.0.index_template.priority").asInt(),
      7);
  EXPECT_EQ(putTemplate("subs?create=true", R"({"index_patterns":["x"]})")->status, 400);
  EXPECT_EQ(at(bodyOf(get("/_index_template")), "index_templates.0.name").text(), "subs");

  const auto deleted = client()->Delete("/_index_template/subs", auth());
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->body, R"({"acknowledged":true})");
  const auto gone = get("/_index_template/subs");
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(at(bodyOf(gone), "error.reason").text(), "index template matching [subs] not found");
  EXPECT_EQ(client()->Delete("/_index_template/subs", auth())->status, 404);
  EXPECT_EQ(client()->Head("/_index_template/subs", auth())->status, 404);
}

TEST_F(IndexTemplateTest, RefusesTemplatesElasticsearchRefuses) {
  ASSERT_EQ(putTemplate("existing", R"({"index_patterns":["techdata-*"]})")->status, 200);
  struct Case {
    const char* name;
    const char* body;
    const char* type;
    const char* reason;
  };
  const Case cases[] = {
      {"an unknown type",
       R"({"index_patterns":["a"],"template":{"mappings":{"properties":{)"
       R"("name":{"type":"strnig"}}}}})",
       "mapper_parsing_exception",
       "Failed to parse mapping: No handler for type [strnig] declared on field [name]"},
      {"a parameter the type lacks",
       R"({"index_patterns":["a"],"template":{"mappings":{"properties":{)"
       R"("sku":{"type":"keyword","format":"yyyy"}}}}})",
       "mapper_parsing_exception",
       "Failed to parse mapping: unknown parameter [format] on mapper [sku] of type [keyword]"},
      {"a date format Java cannot read",
       R"({"index_patterns":["a"],"template":{"mappings":{"properties":{)"
       R"("d":{"type":"date","format":"yyyy-MM-ddTHH"}}}}})",
       "mapper_parsing_exception",
       "Failed to parse mapping: Error parsing [format] on field [d]: Invalid format: "
       "[yyyy-MM-ddTHH]: Unknown pattern letter: T"},
      {"no index patterns", R"({"priority":1})", "x_content_parse_exception",
       "Required [index_patterns]"},
      {"an unknown member", R"({"index_patterns":["a"],"mappings":{}})",
       "x_content_parse_exception", "[index_template] unknown field [mappings]"},
      {"an unknown setting", R"({"index_patterns":["a"],"template":{"settings":{"shards":1}}})",
       "illegal_argument_exception",
       "unknown setting [index.shards] please check that any required plugins are installed, or "
       "check the breaking changes documentation for removed settings"},
      {"the same priority as an overlapping template", R"({"index_patterns":["techdata-subs"]})",
       "illegal_argument_exception",
       "index template [other] has index patterns [\"techdata-subs\"] matching patterns from "
       "existing templates [existing] with patterns (existing => [\"techdata-*\"]) that have the "
       "same priority [0], multiple index templates may not match during index creation, please "
       "use a different priority"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = putTemplate("other", c.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400);
    EXPECT_EQ(at(bodyOf(result), "error.type").text(), c.type);
    EXPECT_EQ(at(bodyOf(result), "error.reason").text(), c.reason);
  }
  EXPECT_EQ(get("/_index_template/other")->status, 404);
}

TEST_F(IndexTemplateTest, AppliesWhenTheIndexIsCreatedTheHighestPriorityWinning) {
  ASSERT_EQ(putDocument("1", R"({"code":12})"), 201);  // the index exists, code is a long
  ASSERT_EQ(
      putTemplate("low", R"({"index_patterns":["techdata-*"],"priority":1,)"
                         R"("template":{"mappings":{"properties":{"code":{"type":"long"}}}}})")
          ->status,
      200);
  ASSERT_EQ(
      putTemplate("high", R"({"index_patterns":["techdata-subs"],"priority":2,)"
                          R"("template":{"mappings":{"properties":{"code":{"type":"keyword"}}}}})")
          ->status,
      200);
  EXPECT_EQ(fieldType("code"), "long");
  EXPECT_EQ(putDocument("2", R"({"code":"A-1"})"), 400);

  ASSERT_EQ(client()->Delete("/techdata-subs", auth())->status, 200);
  EXPECT_EQ(get("/techdata-subs/_doc/1")->status, 404);
  ASSERT_EQ(putDocument("2", R"({"code":"A-1"})"), 201);
  EXPECT_EQ(fieldType("code"), "keyword");
}

TEST_F(IndexTemplateTest, ChecksValuesAgainstTheExplicitTypes) {
  ASSERT_EQ(putTemplate("t", R"({"index_patterns":["techdata-subs"],"template":{"mappings":{)"
                             R"("properties":{"k":{"type":"keyword","ignore_above":5},)"
                             R"("strict":{"type":"long","coerce":false},)"
                             R"("i":{"type":"integer"},)"
                             R"("day":{"type":"date","format":"yyyy-MM-dd"},)"
                             R"("loose":{"type":"date","ignore_malformed":true},)"
                             R"("flag":{"type":"boolean"},)"
                             R"("fixed":{"type":"object","dynamic":"strict",)"
                             R"("properties":{"a":{"type":"keyword"}}},)"
                             R"("quiet":{"type":"object","dynamic":false}}}}})")
                ->status,
            200);
  struct Case {
    const char* name;
    const char* document;
    int status;
    const char* causeType;  // of the refusal; "" when accepted
  };
  const Case cases[] = {
      {"a keyword takes a number", R"({"k":12})", 201, ""},
      {"a keyword over ignore_above is left out", R"({"k":"longer than five"})", 201, ""},
      {"coerce false refuses a string", R"({"strict":"12"})", 400, "illegal_argument_exception"},
      {"coerce false refuses a fraction", R"({"strict":12.5})", 400, "illegal_argument_exception"},
      {"an integer out of range", R"({"i":3000000000})", 400, "illegal_argument_exception"},
      {"a format without time refuses a time", R"({"day":"2025-06-30T00:00:00Z"})", 400,
       "illegal_argument_exception"},
      {"the format's date", R"({"day":"2025-06-30"})", 201, ""},
      {"ignore_malformed keeps the document", R"({"loose":"never"})", 201, ""},
      {"a boolean refuses a number", R"({"flag":1})", 400, "x_content_parse_exception"},
      {"strict refuses a new field", R"({"fixed":{"b":1}})", 400, ""},
      {"dynamic false keeps a new field unmapped", R"({"quiet":{"b":1}})", 201, ""},
  };
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = put("/techdata-subs/_doc/" + std::to_string(++id), c.document);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.status == 400 && *c.causeType != '\0') {
      EXPECT_EQ(at(bodyOf(result), "error.type").text(), "document_parsing_exception");
      EXPECT_EQ(at(bodyOf(result), "error.caused_by.type").text(), c.causeType);
    }
  }
  const auto strict = bodyOf(put("/techdata-subs/_doc/s", R"({"fixed":{"b":1}})"));
  EXPECT_EQ(at(strict, "error.type").text(), "strict_dynamic_mapping_exception");
  EXPECT_EQ(at(strict, "error.reason").text(),
            "[1:15] mapping set to strict, dynamic introduction of [b] within [fixed] is not "
            "allowed");
  EXPECT_EQ(fieldType("quiet.b"), "");
  EXPECT_EQ(sandbox_->documents().get("2")->ignored, (std::vector<std::string>{"k"}));
}

}  // namespace
}  // namespace seatrelay::sandbox

// The fake search index: basic auth and API keys, created and replaced documents, ids as one
// segment.
#include "search_service.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

class SearchServiceTest : public testing::SandboxTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.search.user = "writer";
    scenario.search.password = "p@ss:word";
    start(std::move(scenario));
  }

  httplib::Headers auth(const std::string& credentials = "writer:p@ss:word") const {
    return {{"Authorization", "Basic " + testing::base64(credentials)}};
  }

  httplib::Result put(const std::string& path, const std::string& body,
                      const char* type = kJsonType) const {
    return client()->Put(path, auth(), body, type);
  }
};

TEST_F(SearchServiceTest, CreatesThenReplacesAndGivesTheDocumentBack) {
  const auto first = put("/techdata-subs/_doc/12345", R"({"name":"A","quantity":1})");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 201);
  EXPECT_EQ(first->body,
            R"({"_index":"techdata-subs","_id":"12345","_version":1,"result":"created",)"
            R"("_shards":{"total":2,"successful":1,"failed":0},"_seq_no":0,"_primary_term":1})");

  const auto second = put("/techdata-subs/_doc/12345", R"({"name":"B", "quantity":2})");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  const auto answer = json::parse(second->body);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->find("result")->text(), "updated");
  EXPECT_EQ(answer->find("_version")->asInt(), 2);
  EXPECT_EQ(answer->find("_seq_no")->asInt(), 1);

  const auto got = client()->Get("/techdata-subs/_doc/12345", auth());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, R"({"_index":"techdata-subs","_id":"12345","_version":2,"_seq_no":1,)"
                       R"("_primary_term":1,"found":true,"_source":{"name":"B", "quantity":2}})");
  ASSERT_EQ(sandbox_->documents().size(), 1u);
  EXPECT_EQ(sandbox_->documents().get("12345")->source, R"({"name":"B", "quantity":2})");

  const auto missing = client()->Get("/techdata-subs/_doc/999", auth());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, R"({"_index":"techdata-subs","_id":"999","found":false})");
}

TEST_F(SearchServiceTest, StoresEachPercentEncodedIDUnderItsDecodedForm) {
  struct Case {
    const char* encoded;
    const char* id;
  };
  const Case cases[] = {
      {"a%2Fb", "a/b"}, {"what%3F", "what?"}, {"x%23y", "x#y"},      {"100%25", "100%"},
      {"a%20b", "a b"}, {"%2E%2E", ".."},     {"caf%C3%A9", "café"}, {"a+b", "a+b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string path = std::string("/techdata-subs/_doc/") + c.encoded;
    const auto created = put(path, R"({"id":1})");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 201);
    EXPECT_EQ(json::parse(created->body)->find("_id")->text(), c.id);
    EXPECT_TRUE(sandbox_->documents().get(c.id).has_value());
    EXPECT_EQ(client()->Get(path, auth())->status, 200);
  }
  EXPECT_EQ(sandbox_->documents().size(), std::size(cases));
  // Unencoded, the slash makes another path: no such route.
  EXPECT_EQ(put("/techdata-subs/_doc/a/b", "{}")->status, 404);
}

TEST_F(SearchServiceTest, RefusesBadCredentialsBodiesAndContentTypes) {
  struct Case {
    const char* name;
    httplib::Headers headers;
    std::string body;
    const char* type;
    int status;
  };
  const Case cases[] = {
      {"no credentials", {}, "{}", kJsonType, 401},
      {"wrong password", auth("writer:wrong"), "{}", kJsonType, 401},
      {"credentials not base64",
       {{"Authorization", "Basic writer:p@ss:word"}},
       "{}",
       kJsonType,
       401},
      {"bearer scheme",
       {{"Authorization", "Bearer " + testing::base64("writer:p@ss:word")}},
       "{}",
       kJsonType,
       401},
      {"body not JSON", auth(), "{not json", kJsonType, 400},
      {"body not an object", auth(), "[1,2]", kJsonType, 400},
      {"body empty", auth(), "", kJsonType, 400},
      {"text content type", auth(), "{}", "text/plain", 406},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = client()->Put("/techdata-subs/_doc/1", c.headers, c.body, c.type);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    EXPECT_TRUE(json::parse(result->body).ok());
    if (c.status == 401) {
      EXPECT_EQ(json::parse(result->body)->find("error")->find("type")->text(),
                "security_exception");
      EXPECT_TRUE(result->has_header("WWW-Authenticate"));
    }
  }
  EXPECT_EQ(sandbox_->documents().size(), 0u);
  EXPECT_EQ(client()->Get("/techdata-subs/_doc/1")->status, 401);
  EXPECT_EQ(put("/other-index/_doc/1", "{}")->status, 404);
}

// An encoded API key as Elasticsearch hands it out: base64 of "id:api_key".
const std::string kApiKey = testing::base64("VuaCfGcBCdbkQm-e5aOx:ui2lp2axTNmsyakw9tvNnw");

TEST(SearchApiKey, AcceptedBesideBasicWhenConfiguredAndRefusedOtherwise) {
  Scenario scenario;
  scenario.search.apiKey = kApiKey;
  Sandbox keyed(std::move(scenario));
  ASSERT_TRUE(keyed.start().ok());
  Sandbox keyless;
  ASSERT_TRUE(keyless.start().ok());

  const httplib::Headers basic = {
      {"Authorization", "Basic " + testing::base64("elastic:sandbox-password")}};
  const struct {
    const char* name;
    Sandbox& sandbox;
    httplib::Headers headers;
    int status;
  } cases[] = {
      {"the key", keyed, {{"Authorization", "ApiKey " + kApiKey}}, 201},
      {"scheme in lower case", keyed, {{"Authorization", "apikey " + kApiKey}}, 200},
      {"basic still", keyed, basic, 200},
      {"another key", keyed, {{"Authorization", "ApiKey " + testing::base64("id:other")}}, 401},
      {"the key decoded",
       keyed,
       {{"Authorization", "ApiKey VuaCfGcBCdbkQm-e5aOx:ui2lp2axTNmsyakw9tvNnw"}},
       401},
      {"bearer scheme", keyed, {{"Authorization", "Bearer " + kApiKey}}, 401},
      {"sent twice",
       keyed,
       {{"Authorization", "ApiKey " + kApiKey}, {"Authorization", "ApiKey " + kApiKey}},
       401},
      {"no key configured", keyless, {{"Authorization", "ApiKey " + kApiKey}}, 401},
      {"empty key, none configured", keyless, {{"Authorization", "ApiKey "}}, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Client client(c.sandbox.baseURL());
    const auto result = client.Put("/techdata-subs/_doc/1", c.headers, "{}", kJsonType);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.status != 401) {
      EXPECT_EQ(client.Get("/techdata-subs/_doc/1", c.headers)->status, 200);
      continue;
    }
    const auto body = json::parse(result->body);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(body->find("error")->find("type")->text(), "security_exception");
    EXPECT_EQ(body->find("status")->asInt(), 401);
    // Elasticsearch names each scheme it would take, ApiKey among them when keys are in use.
    EXPECT_EQ(result->get_header_value("WWW-Authenticate", 0),
              R"(Basic realm="security" charset="UTF-8")");
    EXPECT_EQ(result->get_header_value_count("WWW-Authenticate"), &c.sandbox == &keyed ? 2u : 1u);
    if (&c.sandbox == &keyed) {
      EXPECT_EQ(result->get_header_value("WWW-Authenticate", 1), "ApiKey");
    }
  }
  EXPECT_EQ(keyed.documents().size(), 1u);
  EXPECT_EQ(keyless.documents().size(), 0u);
}

}  // namespace
}  // namespace seatrelay::sandbox

// The fake index speaks Elasticsearch 8: the media types its official clients send, the
// answer's Content-Type following Accept, X-Elastic-Product on every index answer, the
// cluster's info at "/", and 413 for a body over the content length limit.
#include "search_media.h"

#include <gtest/gtest.h>

#include <string>

#include "search_test_support.h"

namespace seatrelay::sandbox {
namespace {

using testing::at;
using testing::bodyOf;

constexpr const char* kCompatibleAnswer = "application/vnd.elasticsearch+json;compatible-with=8";
constexpr const char* kPlainAnswer = "application/json; charset=UTF-8";

TEST(SearchMediaTypes, TakesJsonNdjsonAndTheirVersion8VendorTypes) {
  struct Case {
    const char* contentType;
    bool taken;
    MediaFlavour flavour;
    bool ndjson;
  };
  const Case cases[] = {
      {"application/json", true, MediaFlavour::Plain, false},
      {"application/json; charset=UTF-8", true, MediaFlavour::Plain, false},
      {"Application/JSON", true, MediaFlavour::Plain, false},
      {"application/x-ndjson", true, MediaFlavour::Plain, true},
      {"application/vnd.elasticsearch+json; compatible-with=8", true, MediaFlavour::Compatible,
       false},
      {"application/vnd.elasticsearch+json;compatible-with=8", true, MediaFlavour::Compatible,
       false},
      {"application/vnd.elasticsearch+json; compatible-with=\"8\"", true, MediaFlavour::Compatible,
       false},
      {"application/vnd.elasticsearch+x-ndjson; compatible-with=8", true, MediaFlavour::Compatible,
       true},
      {"application/vnd.elasticsearch+json; compatible-with=7", false, {}, false},
      {"application/vnd.elasticsearch+json", false, {}, false},
      {"text/plain", false, {}, false},
      {"application/jsonx", false, {}, false},
      {"", false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contentType);
    const std::optional<BodyMedia> media = bodyMedia(c.contentType);
    ASSERT_EQ(media.has_value(), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(media->flavour, c.flavour);
    EXPECT_EQ(media->ndjson, c.ndjson);
  }
}

class SearchCompatibilityTest : public testing::SearchTest {
 protected:
  void SetUp() override { startSearch(); }
};

TEST_F(SearchCompatibilityTest, AnswersInTheTypeTheClientAcceptsWithTheProductHeader) {
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    httplib::Headers headers;
    const char* contentType;  // of the body; nullptr: no body
    int status;
    const char* answerType;
  };
  const httplib::Headers compatibleAccept{
      {"Accept", "application/vnd.elasticsearch+json; compatible-with=8,text/plain"}};
  const Case cases[] = {
      {"vendor body, vendor accept", "PUT", "/techdata-subs/_doc/1", compatibleAccept,
       testing::kCompatibleJson, 201, kCompatibleAnswer},
      {"vendor body, no accept",
       "PUT",
       "/techdata-subs/_doc/2",
       {},
       testing::kCompatibleJson,
       201,
       kCompatibleAnswer},
      {"plain body, plain accept",
       "PUT",
       "/techdata-subs/_doc/3",
       {{"Accept", "application/json"}},
       testing::kJson,
       201,
       kPlainAnswer},
      {"plain body, vendor accept", "PUT", "/techdata-subs/_doc/1", compatibleAccept,
       testing::kJson, 200, kCompatibleAnswer},
      {"get, vendor accept", "GET", "/techdata-subs/_doc/1", compatibleAccept, nullptr, 200,
       kCompatibleAnswer},
      {"get, any accept",
       "GET",
       "/techdata-subs/_doc/1",
       {{"Accept", "*/*"}},
       nullptr,
       200,
       kPlainAnswer},
      {"error, vendor accept", "GET", "/techdata-subs/_doc/none", compatibleAccept, nullptr, 404,
       kCompatibleAnswer},
      {"version 7 body",
       "PUT",
       "/techdata-subs/_doc/4",
       {},
       "application/vnd.elasticsearch+json; compatible-with=7",
       406,
       kPlainAnswer},
      {"ndjson body for one document",
       "PUT",
       "/techdata-subs/_doc/4",
       {},
       testing::kNdjson,
       406,
       kPlainAnswer},
      {"text body", "PUT", "/techdata-subs/_doc/4", compatibleAccept, "text/plain", 406,
       kCompatibleAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers = auth();
    headers.insert(c.headers.begin(), c.headers.end());
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    request.headers = headers;
    if (c.contentType != nullptr) {
      request.body = R"({"name":"A"})";
      request.set_header("Content-Type", c.contentType);
    }
    const auto result = client()->send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    EXPECT_EQ(result->get_header_value("Content-Type"), c.answerType);
    EXPECT_EQ(result->get_header_value("X-Elastic-Product"), "Elasticsearch");
    EXPECT_TRUE(json::parse(result->body).ok());
  }
  EXPECT_EQ(sandbox_->documents().size(), 3u);
  // The other services are not Elasticsearch.
  EXPECT_FALSE(
      client()->Post("/teams/workflow", "{}", testing::kJson)->has_header("X-Elastic-Product"));
}

TEST_F(SearchCompatibilityTest, GivesTheClusterInfoToAnAuthenticatedClient) {
  const auto info = get("/");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  const json::Value body = bodyOf(info);
  EXPECT_EQ(at(body, "version.number").text().substr(0, 2), "8.");
  EXPECT_EQ(at(body, "tagline").text(), "You Know, for Search");
  EXPECT_FALSE(at(body, "cluster_name").text().empty());

  const auto head = client()->Head("/", auth());
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_TRUE(head->body.empty());

  const auto anonymous = client()->Get("/");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
  EXPECT_EQ(at(bodyOf(anonymous), "error.type").text(), "security_exception");
  EXPECT_EQ(anonymous->get_header_value("X-Elastic-Product"), "Elasticsearch");
}

TEST(SearchContentLength, RefusesABodyOverTheLimitWith413AndNothingElse) {
  Scenario scenario;
  scenario.search.maxContentLength = 64;
  Sandbox sandbox(std::move(scenario));
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const httplib::Headers auth{
      {"Authorization", "Basic " + testing::base64("elastic:sandbox-password")}};
  const std::string fits = R"({"name":")" + std::string(64 - 11, 'x') + R"("})";
  ASSERT_EQ(fits.size(), 64u);
  const std::string over = R"({"name":")" + std::string(64 - 10, 'x') + R"("})";
  const std::string bulkOver =
      "{\"index\":{\"_index\":\"techdata-subs\",\"_id\":\"b\"}}\n" + over + "\n";
  struct Case {
    const char* name;
    const char* path;
    std::string body;
    const char* type;
    int status;
  };
  const Case cases[] = {
      {"a document at the limit", "/techdata-subs/_doc/fits", fits, testing::kJson, 201},
      {"a document one byte over", "/techdata-subs/_doc/over", over, testing::kJson, 413},
      {"a bulk body over", "/_bulk", bulkOver, testing::kNdjson, 413},
      {"over, without credentials", "/techdata-subs/_doc/x", over, testing::kJson, 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool anonymous = std::string(c.name).find("without") != std::string::npos;
    const auto result =
        std::string(c.path) == "/_bulk"
            ? client.Post(c.path, auth, c.body, c.type)
            : client.Put(c.path, anonymous ? httplib::Headers{} : auth, c.body, c.type);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    if (c.status == 413) {
      EXPECT_TRUE(result->body.empty());
      EXPECT_FALSE(result->has_header("X-Elastic-Product"));
    }
  }
  EXPECT_EQ(sandbox.documents().size(), 1u);
  EXPECT_TRUE(sandbox.documents().get("fits").has_value());
}

}  // namespace
}  // namespace seatrelay::sandbox

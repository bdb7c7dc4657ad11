// _bulk in the fake index: each item carried out as the single-document routes carry it out,
// answered in order with its own status, "errors" set when one failed; a malformed body
// refused whole as Elasticsearch's bulk parser refuses it; item faults from the scenario;
// request faults, the read-outs and the summary seeing bulk writes like any other.
#include <gtest/gtest.h>

#include <string>

#include "search_test_support.h"

namespace seatrelay::sandbox {
namespace {

using testing::at;
using testing::bodyOf;

std::string action(const char* name, const std::string& id) {
  std::string line = std::string("{\"") + name + R"(":{"_index":"techdata-subs")";
  if (!id.empty()) line += R"(,"_id":")" + id + "\"";
  return line + "}}\n";
}

class SearchBulkTest : public testing::SearchTest {
 protected:
  void SetUp() override { startSearch(); }
};

TEST_F(SearchBulkTest, CarriesOutEachItemAndAnswersItsResultInOrder) {
  ASSERT_EQ(putDocument("old", R"({"d":"2025-06-30","n":1,"o":{"a":1}})"), 201);
  const std::string body =
      action("index", "new") + R"({"n":2})" + "\n" +  //
      action("index", "old") + R"({"n":3,"o":{"a":1}})" + "\n" + action("create", "old") +
      "{}\n" +                                      //
      action("create", "") + R"({"n":4})" + "\n" +  //
      action("update", "new") + R"({"doc":{"o":{"b":2}}})" + "\n" + action("update", "new") +
      R"({"doc":{"o":{"b":2}}})" + "\n" + action("update", "none") + R"({"doc":{"n":5}})" + "\n" +
      action("update", "upserted") + R"({"doc":{"n":6},"doc_as_upsert":true})" + "\n" +
      action("index", "bad") + R"({"d":""})" + "\n" +  //
      action("delete", "old") +                        //
      action("delete", "none") +                       //
      R"({"index":{"_index":"other","_id":"x"}})"
      "\n{}\n";
  const auto answer = bulk(body);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  const json::Value result = bodyOf(answer);
  EXPECT_EQ(json::write(at(result, "errors")), "true");
  EXPECT_TRUE(at(result, "took").asInt().has_value());
  struct Item {
    const char* action;
    int status;
    const char* result;  // or the error type
  };
  const Item expected[] = {
      {"index", 201, "created"},
      {"index", 200, "updated"},
      {"create", 409, "version_conflict_engine_exception"},
      {"create", 201, "created"},
      {"update", 200, "updated"},
      {"update", 200, "noop"},
      {"update", 404, "document_missing_exception"},
      {"update", 201, "created"},
      {"index", 400, "document_parsing_exception"},
      {"delete", 200, "deleted"},
      {"delete", 404, "not_found"},
      {"index", 404, "index_not_found_exception"},
  };
  ASSERT_EQ(at(result, "items").asArray()->size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const json::Value item = at(result, "items." + std::to_string(i) + "." + expected[i].action);
    EXPECT_EQ(at(item, "status").asInt(), expected[i].status);
    const json::Value error = at(item, "error");
    EXPECT_EQ(error.isNull() ? at(item, "result").text() : at(error, "type").text(),
              expected[i].result);
  }
  EXPECT_EQ(json::write(at(result, "items.0")),
            R"({"index":{"_index":"techdata-subs","_id":"new","_version":1,"result":"created",)"
            R"("_shards":{"total":2,"successful":1,"failed":0},"_seq_no":1,"_primary_term":1,)"
            R"("status":201}})");
  EXPECT_EQ(json::write(at(result, "items.2.create.error")),
            R"x({"type":"version_conflict_engine_exception","reason":"[old]: version conflict, )x"
            R"x(document already exists (current version [2])","index_uuid":"sandbox-index-uuid",)x"
            R"x("shard":"0","index":"techdata-subs"})x");
  EXPECT_EQ(at(result, "items.3.create._id").text().size(), 20u);
  // Same store, same mapping as the single-document routes.
  EXPECT_EQ(at(bodyOf(get("/techdata-subs/_doc/new")), "_source").find("o")->find("b")->asInt(), 2);
  EXPECT_EQ(get("/techdata-subs/_doc/old")->status, 404);
  EXPECT_FALSE(sandbox_->documents().get("bad").has_value());
  EXPECT_EQ(sandbox_->documents().size(), 3u);
  EXPECT_EQ(fieldType("o.b"), "long");
}

TEST_F(SearchBulkTest, TakesTheBulkMediaTypesAndTheIndexOfThePath) {
  struct Case {
    const char* name;
    const char* path;
    const char* type;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"ndjson", "/_bulk", testing::kNdjson, action("index", "1") + "{}\n", 200},
      {"json", "/_bulk", testing::kJson, action("index", "2") + "{}\n", 200},
      {"vendor ndjson", "/_bulk", "application/vnd.elasticsearch+x-ndjson; compatible-with=8",
       action("index", "3") + "{}\n", 200},
      {"the path's index", "/techdata-subs/_bulk", testing::kNdjson,
       "{\"index\":{\"_id\":\"4\"}}\n{}\r\n", 200},
      {"text", "/_bulk", "text/plain", action("index", "5") + "{}\n", 406},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = post(c.path, c.body, c.type);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status) << answer->body;
    if (c.status == 200) {
      EXPECT_EQ(json::write(at(bodyOf(answer), "errors")), "false");
    }
  }
  EXPECT_EQ(sandbox_->documents().size(), 4u);
  const auto unsupported =
      bulk("{\"upsert\":{\"_id\":\"9\"}}\n{}\n" + action("index", "6") + "{}\n");
  ASSERT_TRUE(unsupported);
  EXPECT_EQ(at(bodyOf(unsupported), "items").asArray()->size(), 1u);
  EXPECT_NE(unsupported->get_header_value("Warning").find("Unsupported action: [upsert]"),
            std::string::npos);
}

TEST_F(SearchBulkTest, RefusesAMalformedBodyAsAWhole) {
  struct Case {
    const char* name;
    std::string body;
    const char* type;
    const char* reason;
  };
  const Case cases[] = {
      {"no newline at the end", action("index", "1") + "{}", "illegal_argument_exception",
       "The bulk request must be terminated by a newline [\\n]"},
      {"an empty body", "", "parse_exception", "request body is required"},
      {"no item", "\n\n", "action_request_validation_exception",
       "Validation Failed: 1: no requests added;"},
      {"an action that is not an object", "[\"index\"]\n{}\n", "illegal_argument_exception",
       "Malformed action/metadata line [1], expected START_OBJECT but found [START_ARRAY]"},
      {"an empty action", "{}\n{}\n", "illegal_argument_exception",
       "Malformed action/metadata line [1], expected FIELD_NAME but found [END_OBJECT]"},
      {"parameters that are not an object", action("index", "1") + "{}\n{\"index\":1}\n{}\n",
       "illegal_argument_exception",
       "Malformed action/metadata line [3], expected START_OBJECT or END_OBJECT but found "
       "[VALUE_NUMBER]"},
      {"an unknown parameter", "{\"index\":{\"_type\":\"_doc\"}}\n{}\n",
       "illegal_argument_exception",
       "Action/metadata line [1] contains an unknown parameter [_type]"},
      {"an array parameter", "{\"index\":{\"_id\":[1]}}\n{}\n", "illegal_argument_exception",
       "Malformed action/metadata line [1], expected a simple value for field [_id] but found "
       "[START_ARRAY]"},
      {"a line that is not JSON", "{\"index\":\n{}\n", "x_content_parse_exception", nullptr},
      {"no index", "{\"index\":{\"_id\":\"1\"}}\n{}\n{\"delete\":{}}\n",
       "action_request_validation_exception",
       "Validation Failed: 1: index is missing;2: index is missing;3: id is missing;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = bulk(c.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(at(bodyOf(answer), "error.type").text(), c.type);
    if (c.reason != nullptr) {
      EXPECT_EQ(at(bodyOf(answer), "error.reason").text(), c.reason);
    }
  }
  EXPECT_EQ(sandbox_->documents().size(), 0u);
}

TEST_F(SearchBulkTest, ItemFaultsFailTheItemsTheyName) {
  Scenario scenario;
  scenario.search.itemFaults = {BulkItemFault{"SUB-1", 0, 1, 429, "es_rejected_execution_exception",
                                              "rejected execution of primary operation"}};
  startSearch(std::move(scenario));
  BulkItemFault third;
  third.nth = 3;
  third.status = 500;
  third.type = "exception";
  third.reason = "disk gone";
  sandbox_->search().addItemFault(third);
  const std::string body = action("index", "SUB-1") + "{}\n" + action("index", "SUB-2") + "{}\n" +
                           action("index", "SUB-3") + "{}\n";
  const json::Value first = bodyOf(bulk(body));
  EXPECT_EQ(json::write(at(first, "errors")), "true");
  EXPECT_EQ(json::write(at(first, "items.0")),
            R"({"index":{"_index":"techdata-subs","_id":"SUB-1","status":429,"error":)"
            R"({"type":"es_rejected_execution_exception","reason":"rejected execution of )"
            R"(primary operation"}}})");
  EXPECT_EQ(at(first, "items.1.index.status").asInt(), 201);
  EXPECT_EQ(at(first, "items.2.index.error.reason").text(), "disk gone");
  EXPECT_EQ(sandbox_->documents().size(), 1u);
  // SUB-1's fault fired its one time; the third item of every request still fails.
  const json::Value again = bodyOf(bulk(body));
  EXPECT_EQ(at(again, "items.0.index.status").asInt(), 201);
  EXPECT_EQ(at(again, "items.2.index.status").asInt(), 500);
  EXPECT_EQ(sandbox_->documents().size(), 2u);
}

// search.rejectedShare: the share of items an overloaded cluster refuses with 429 while it
// carries out the others, spread evenly over every item met (a resent item counted anew).
TEST_F(SearchBulkTest, ARejectedShareRefusesThatShareOfItemsWith429) {
  Scenario scenario;
  scenario.search.rejectedShare = 0.5;
  startSearch(std::move(scenario));
  std::string body;
  for (const char* id : {"SUB-1", "SUB-2", "SUB-3", "SUB-4"}) body += action("index", id) + "{}\n";
  const json::Value first = bodyOf(bulk(body));
  EXPECT_EQ(json::write(at(first, "errors")), "true");
  EXPECT_EQ(at(first, "items.0.index.status").asInt(), 201);
  EXPECT_EQ(json::write(at(first, "items.1")),
            R"({"index":{"_index":"techdata-subs","_id":"SUB-2","status":429,"error":)"
            R"({"type":"es_rejected_execution_exception","reason":"rejected execution of )"
            R"(primary operation"}}})");
  EXPECT_EQ(at(first, "items.2.index.status").asInt(), 201);
  EXPECT_EQ(at(first, "items.3.index.status").asInt(), 429);
  EXPECT_EQ(sandbox_->documents().size(), 2u);
  // The two sent again: the first of them is the 5th item met, the second the 6th.
  const json::Value again =
      bodyOf(bulk(action("index", "SUB-2") + "{}\n" + action("index", "SUB-4") + "{}\n"));
  EXPECT_EQ(at(again, "items.0.index.status").asInt(), 201);
  EXPECT_EQ(at(again, "items.1.index.status").asInt(), 429);
  sandbox_->search().setRejectedShare(0);
  EXPECT_EQ(at(bodyOf(bulk(action("index", "SUB-4") + "{}\n")), "items.0.index.status").asInt(),
            201);
  EXPECT_EQ(sandbox_->documents().size(), 4u);
}

TEST_F(SearchBulkTest, RequestFaultsReadOutsAndTheSummarySeeBulkWrites) {
  Fault busy;
  busy.method = "POST";
  busy.path = "/_bulk";
  busy.nth = 1;
  busy.status = 503;
  sandbox_->faults().add(busy);
  const std::string body = action("index", "SUB-1") +
                           R"({"vendorName":"Microsoft","sf_id":"a0X1"})" + "\n" +
                           action("create", "SUB-2") + R"({"vendorName":"Adobe"})" + "\n";
  EXPECT_EQ(bulk(body)->status, 503);
  EXPECT_EQ(bulk(body)->status, 200);
  EXPECT_EQ(at(bodyOf(client()->Get("/_sandbox/stats")), "documents").asInt(), 2);
  EXPECT_EQ(at(bodyOf(client()->Get("/_sandbox/documents")), "1._id").text(), "SUB-2");
  const auto summary = client()->Get("/_sandbox/summary");
  ASSERT_TRUE(summary);
  EXPECT_NE(summary->body.find("Search index \"techdata-subs\": 4 documents written "
                               "(2 _bulk requests)\n"
                               "  id     vendor     sf_id  sf_name\n"
                               "  SUB-1  Microsoft  a0X1   -        [fault: status]\n"
                               "  SUB-2  Adobe      -      -        [fault: status]\n"
                               "  SUB-1  Microsoft  a0X1   -\n"
                               "  SUB-2  Adobe      -      -\n"),
            std::string::npos)
      << summary->body;
}

}  // namespace
}  // namespace seatrelay::sandbox

// _security/user/_has_privileges answers from the privileges the scenario gives the account,
// which the write and read routes enforce with Elasticsearch's 403; a cluster without security
// has no such route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_test_support.h"

namespace seatrelay::sandbox {
namespace {

using testing::at;
using testing::bodyOf;

constexpr const char* kWriteCheck =
    R"({"index":[{"names":["techdata-subs"],"privileges":["index","create_index"]}]})";

class SearchPrivilegesTest : public testing::SearchTest {
 protected:
  void startWith(std::vector<std::string> privileges, bool securityApi = true) {
    Scenario scenario;
    scenario.search.privileges = std::move(privileges);
    scenario.search.securityApi = securityApi;
    scenario.search.apiKey = testing::base64("key-id:secret");
    startSearch(std::move(scenario));
  }
};

TEST_F(SearchPrivilegesTest, AnswersWhetherTheAccountMayWriteTheIndex) {
  struct Case {
    const char* name;
    std::vector<std::string> held;
    bool index;
    bool createIndex;
  };
  const Case cases[] = {
      {"all", {"all"}, true, true},
      {"write and create_index", {"write", "create_index"}, true, true},
      {"manage and index", {"manage", "index"}, true, true},
      {"index alone", {"index"}, true, false},
      {"create_doc only", {"create_doc"}, false, false},
      {"read only", {"read"}, false, false},
      {"none", {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startWith(c.held);
    const auto answer = post("/_security/user/_has_privileges", kWriteCheck);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, std::string(R"({"username":"elastic","has_all_requested":)") +
                                (c.index && c.createIndex ? "true" : "false") +
                                R"(,"cluster":{},"index":{"techdata-subs":{"index":)" +
                                (c.index ? "true" : "false") + R"(,"create_index":)" +
                                (c.createIndex ? "true" : "false") + R"(}},"application":{}})");
  }
}

TEST_F(SearchPrivilegesTest, AnswersEveryIndexClusterPrivilegeAndKeyAsked) {
  startWith({"write"});
  const auto answer =
      client()->Post("/_security/user/_has_privileges",
                     {{"Authorization", "ApiKey " + testing::base64("key-id:secret")}},
                     R"({"cluster":["monitor"],"index":[{"names":["techdata-subs","other"],)"
                     R"("privileges":["delete"]}]})",
                     testing::kJson);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body,
            R"({"username":"elastic","has_all_requested":false,"cluster":{"monitor":true},)"
            R"("index":{"techdata-subs":{"delete":true},"other":{"delete":false}},)"
            R"("application":{}})");
  EXPECT_EQ(get("/_security/user/_has_privileges")->body,
            R"({"username":"elastic","has_all_requested":true,"cluster":{},"index":{},)"
            R"("application":{}})");
  const auto unknown = post("/_security/user/_has_privileges",
                            R"({"index":[{"names":["techdata-subs"],"privileges":["writ"]}]})");
  EXPECT_EQ(unknown->status, 400);
  EXPECT_EQ(at(bodyOf(unknown), "error.reason").text().substr(0, 30),
            "unknown index privilege [writ]");
  EXPECT_EQ(client()->Post("/_security/user/_has_privileges", kWriteCheck, testing::kJson)->status,
            401);
}

TEST_F(SearchPrivilegesTest, RefusesWhatTheAccountMayNotDoWith403) {
  struct Case {
    const char* name;
    std::vector<std::string> held;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {"read only",
       {"read"},
       403,
       "action [indices:admin/auto_create] is unauthorized for user [elastic] with effective "
       "roles [sandbox] on indices [techdata-subs], this action is granted by the index "
       "privileges [auto_configure,create_index,manage,all]"},
      {"index without create_index on a new index",
       {"index"},
       403,
       "action [indices:admin/auto_create] is unauthorized for user [elastic] with effective "
       "roles [sandbox] on indices [techdata-subs], this action is granted by the index "
       "privileges [auto_configure,create_index,manage,all]"},
      {"create_index without index",
       {"create_index", "read"},
       403,
       "action [indices:data/write/index] is unauthorized for user [elastic] with effective "
       "roles [sandbox] on indices [techdata-subs], this action is granted by the index "
       "privileges [index,write,all]"},
      {"index and create_index", {"index", "create_index"}, 201, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startWith(c.held);
    const auto result = put("/techdata-subs/_doc/1", R"({"sku":"1"})");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(at(bodyOf(result), "error.type").text(), "security_exception");
      EXPECT_EQ(at(bodyOf(result), "error.reason").text(), c.reason);
      const auto item =
          bodyOf(bulk("{\"index\":{\"_index\":\"techdata-subs\",\"_id\":\"2\"}}\n{}\n"));
      EXPECT_EQ(json::write(at(item, "errors")), "true");
      EXPECT_EQ(at(item, "items.0.index.status").asInt(), 403);
    }
    EXPECT_EQ(sandbox_->documents().size(), c.status == 201 ? 1u : 0u);
  }
  startWith({"write", "create_index"});
  ASSERT_EQ(put("/techdata-subs/_doc/1", "{}")->status, 201);
  EXPECT_EQ(get("/techdata-subs/_doc/1")->status, 403);
}

TEST_F(SearchPrivilegesTest, AClusterWithoutSecurityHasNoSuchRoute) {
  startWith({"all"}, false);
  for (const char* method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    httplib::Request request;
    request.method = method;
    request.path = "/_security/user/_has_privileges";
    request.headers = auth();
    if (std::string(method) == "POST") {
      request.body = kWriteCheck;
      request.set_header("Content-Type", testing::kJson);
    }
    const auto answer = client()->send(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, std::string(R"({"error":"no handler found for uri )") +
                                R"([/_security/user/_has_privileges] and method [)" + method +
                                R"(]","status":400})");
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

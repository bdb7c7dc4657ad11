// The plain-text summary of what reached the sandbox, read over HTTP after real requests: each
// service's section, the cut at a request number, faulted requests marked, and the Teams HTML
// made readable, for the program's connector message and its workflow card alike.
#include "summary.h"

#include <gtest/gtest.h>

#include <string>

#include "notifs/teams.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kObjectPath = "/services/data/v51.0/sobjects/Licence_Microsoft_365__c/";

class SummaryTest : public testing::SandboxTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.salesforce.records = {json::Object{{"ExternalId__c", "SUB-1"}}};
    start(std::move(scenario));
  }

  void putDocument(const std::string& id, const std::string& body) {
    const auto answer =
        client()->Put(("/techdata-subs/_doc/" + id).c_str(),
                      {{"Authorization", "Basic " + testing::base64("elastic:sandbox-password")}},
                      body, "application/json");
    ASSERT_TRUE(answer);
  }

  void salesforce(const std::string& method, const std::string& path, const std::string& body) {
    const httplib::Headers headers{{"Authorization", "Bearer 00Dsb0000000001!sandbox-session"}};
    const auto answer = method == "POST"
                            ? client()->Post(path.c_str(), headers, body, "application/json")
                            : client()->Patch(path.c_str(), headers, body, "application/json");
    ASSERT_TRUE(answer);
  }

  void postTeams(const std::string& path, const std::string& body) {
    ASSERT_TRUE(client()->Post(path.c_str(), body, "application/json"));
  }

  // The summary's status and text for the query `query` ("" or "?since=...").
  std::pair<int, std::string> summary(const std::string& query = "") {
    const auto answer = client()->Get(("/_sandbox/summary" + query).c_str());
    if (!answer) return {0, ""};
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    return {answer->status, answer->body};
  }
};

TEST_F(SummaryTest, DescribesWhatEachServiceReceived) {
  putDocument("SUB-1",
              R"({"sf_id":"a0Xsb0000000001AAA","sf_name":"LIC-000001","vendorName":"Microsoft"})");
  putDocument("A%2FB", R"({"sf_id":"","sf_name":"","vendorName":"Adobé"})");
  salesforce("PATCH", std::string(kObjectPath) + "a0Xsb0000000001AAA", R"({"Quantit__c":3})");
  salesforce("POST", kObjectPath, R"({"ExternalId__c":"SUB-2"})");
  salesforce("PATCH", std::string(kObjectPath) + "a0Xunknown", R"({"Quantit__c":3})");
  postTeams("/teams/connector",
            R"({"title":"Résumé","text":"Objets : \u003cb\u003e7\u003c/b\u003e\u003c/br\u003e)"
            R"(Durée : \u003ci\u003e1s\u003c/i\u003e"})");
  postTeams("/teams/workflow",
            notifs::workflowCardJson("Résumé pour la tâche seatrelay",
                                     {{"Objets externes", "7"}, {"Durée", "2s"}}));

  const auto [status, text] = summary();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(text,
            "Requests 1 to 7\n"
            "\n"
            "Tech Data: 0 token requests, 0 end-customer pages, 0 subscription pages\n"
            "\n"
            "Search index \"techdata-subs\": 2 documents written\n"
            "  id     vendor     sf_id               sf_name\n"
            "  SUB-1  Microsoft  a0Xsb0000000001AAA  LIC-000001\n"
            "  A/B    Adobé      -                   -\n"
            "\n"
            "Salesforce \"Licence_Microsoft_365__c\": 0 logins, 0 queries, 1 record created, "
            "2 updated\n"
            "  action   ExternalId__c  Id                  Name\n"
            "  updated  SUB-1          a0Xsb0000000001AAA  LIC-000001\n"
            "  created  SUB-2          a0Xsb0000000002AAA  LIC-000002\n"
            "  updated  -              a0Xunknown          -\n"
            "\n"
            "Teams: 2 messages posted\n"
            "  POST /teams/connector\n"
            "    title: Résumé\n"
            "    text:  Objets : 7\n"
            "           Durée : 1s\n"
            "  POST /teams/workflow\n"
            "    title: Résumé pour la tâche seatrelay\n"
            "    text:  Objets externes : 7\n"
            "           Durée : 2s\n");
}

TEST_F(SummaryTest, CoversTheRequestsAfterTheGivenNumberAndMarksFaults) {
  putDocument("SUB-1", R"({"vendorName":"Microsoft"})");
  Fault refused;
  refused.method = "PUT";
  refused.path = "/techdata-subs/_doc/SUB-2";
  refused.status = 503;
  sandbox_->faults().set({refused});
  putDocument("SUB-2", R"({"vendorName":"Adobe"})");
  postTeams("/teams/connector", "not json");

  const auto [status, text] = summary("?since=1");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Requests 2 to 3");
  EXPECT_NE(text.find("1 document written\n"
                      "  id     vendor  sf_id  sf_name\n"
                      "  SUB-2  Adobe   -      -        [fault: status]\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Teams: 1 message posted\n"
                      "  POST /teams/connector\n"
                      "    body: not json\n"),
            std::string::npos)
      << text;

  const auto [emptyStatus, empty] = summary("?since=3");
  EXPECT_EQ(emptyStatus, 200);
  EXPECT_EQ(empty.substr(0, empty.find('\n')), "No request after number 3");
  EXPECT_NE(empty.find("0 documents written\n\nSalesforce"), std::string::npos) << empty;

  for (const char* bad : {"?since=", "?since=-1", "?since=2x", "?since=last"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(summary(bad).first, 400);
  }
}

TEST_F(SummaryTest, CountsSoapLoginsAndOAuthGrantsAsLogins) {
  ASSERT_TRUE(client()->Post("/services/Soap/u/51.0", "<not-a-login/>", "text/xml"));
  ASSERT_TRUE(client()->Post("/services/oauth2/token",
                             "grant_type=client_credentials&client_id=3MVG9sandbox-client-id&"
                             "client_secret=sandbox-client-secret",
                             "application/x-www-form-urlencoded"));
  const auto [status, text] = summary();
  EXPECT_EQ(status, 200);
  EXPECT_NE(text.find("Salesforce \"Licence_Microsoft_365__c\": 2 logins, 0 queries"),
            std::string::npos)
      << text;
}

TEST(ReadableHtml, BreaksLinesAndDropsTags) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"Objets : <b>7</b></br>Date : <i>x</i>", "Objets : 7\nDate : x"},
      {"a<br>b<BR/>c<br />d", "a\nb\nc\nd"},
      {"no tags at all", "no tags at all"},
      {"a < b and <unclosed", "a < b and <unclosed"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(readableHtml(c.html), c.text);
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

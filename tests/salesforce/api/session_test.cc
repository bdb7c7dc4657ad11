// The Salesforce session against the sandbox: login, REST form, query batches, record
// create, read and update, and the client's own diagnostic lines.
#include "salesforce/api/session.h"

#include <gtest/gtest.h>

#include <string>

#include "salesforce/sandbox_fixture.h"

namespace seatrelay::salesforce::api {
namespace {

using platform::CurlHttpClient;
using testing::kSfClientID;
using testing::kSfPassword;
using testing::kSfToken;
using testing::kSfUser;
using testing::kSobjects;

TEST(OriginOf, KeepsSchemeHostAndPortOnly) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://eu1.my.example.com/services/Soap/u/51.0/00D", "https://eu1.my.example.com"},
      {"http://127.0.0.1:8443/services/Soap/u/51.0/00D", "http://127.0.0.1:8443"},
      {"https://na1.example.com", "https://na1.example.com"},
      {"https://na1.example.com?x=1", "https://na1.example.com"},
      {"https://user:pw@na1.example.com/x", "https://na1.example.com"},
      {"https://[::1]:9/x", "https://[::1]:9"},
      {"na1.example.com/services", ""},
      {"https:///services", ""},
      {"://host/x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(originOf(c.url), c.origin);
  }
}

TEST(SalesforceErrorMessage, QuotesCodesAndMessagesOnOneLine) {
  const struct {
    const char* body;
    std::string message;
  } cases[] = {
      {R"([{"message":"Session expired or invalid","errorCode":"INVALID_SESSION_ID"}])",
       "INVALID_SESSION_ID: Session expired or invalid"},
      {R"([{"message":"a","errorCode":"X"},{"message":"b","errorCode":"Y"}])", "X: a; Y: b"},
      {R"({"message":"one","statusCode":"DUPLICATE_VALUE"})", "DUPLICATE_VALUE: one"},
      {R"([{"message":"line\nbreak"}])", "line break"},
      {R"([{"errorCode":"ONLY_CODE"}])", "ONLY_CODE"},
      {R"([])", ""},
      {R"({"error":"invalid_grant"})", ""},
      {"<html>Bad gateway</html>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(salesforceErrorMessage(c.body), c.message);
  }
  const std::string longMessage(1000, 'x');
  const std::string cut = salesforceErrorMessage(R"([{"message":")" + longMessage + R"("}])");
  EXPECT_EQ(cut, std::string(kMaxQuotedErrorBytes, 'x') + "...");
}

TEST(SalesforceSessionMaking, GivesTheLoginBaseURLItsFinalSlash) {
  CurlHttpClient http{std::chrono::seconds{1}};
  const struct {
    const char* given;
    const char* base;
  } cases[] = {{"https://login.example.com", "https://login.example.com/"},
               {"https://login.example.com/", "https://login.example.com/"},
               {"", "/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const SalesforceSession session(http, c.given, "app", "51.0");
    EXPECT_EQ(session.loginBaseURL(), c.base);
    EXPECT_EQ(session.sessionID(), "");
    EXPECT_EQ(session.instanceURL(), "");
  }
}

class SalesforceClientTest : public testing::SalesforceTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(SalesforceClientTest, LoginNamesTheUserAndNoSecretOnStandardError) {
  SalesforceSession session(http_, sandbox().baseURL(), std::string(kSfClientID), "51.0");
  Expected<SalesforceUser> user = Error{"not run"};
  run([&] { user = session.login(kSfUser, kSfPassword, kSfToken); });
  ASSERT_TRUE(user) << user.error();
  EXPECT_EQ(user->id, scenario_.salesforce.userID);
  EXPECT_EQ(user->name, kSfUser);
  EXPECT_EQ(user->fullName, scenario_.salesforce.userFullName);
  EXPECT_EQ(user->email, scenario_.salesforce.userEmail);
  EXPECT_EQ(output_.err,
            std::vector<std::string>{"salesforce: authenticated as jdoe&co@example.com"});
  EXPECT_TRUE(output_.out.empty());
}

TEST_F(SalesforceClientTest, FailedLoginStepsAreNamedAndLeaveTheSessionUnsigned) {
  const struct {
    const char* name;
    std::string url;
    std::string password;
    const char* line;
  } cases[] = {
      {"refused", sandbox().baseURL(), "wrong",
       "salesforce: login: reading the answer failed: status 500 (INVALID_LOGIN: Invalid "
       "username, password, security token; or user locked out.)"},
      {"no server", "http://127.0.0.1:1", std::string(kSfPassword),
       "salesforce: login: sending the request failed: POST http://127.0.0.1:1"},
      {"not a URL", "login.example.com", std::string(kSfPassword),
       "salesforce: login: building the request failed: the login URL login.example.com is not "
       "an absolute URL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SalesforceSession session(http_, c.url, std::string(kSfClientID), "51.0");
    bool signedIn = true;
    run([&] { signedIn = session.login(kSfUser, c.password, kSfToken).ok(); });
    EXPECT_FALSE(signedIn);
    ASSERT_EQ(output_.err.size(), 1u);
    EXPECT_TRUE(output_.err[0].starts_with(c.line)) << output_.err[0];
    EXPECT_FALSE(shown(c.password));
    EXPECT_FALSE(shown(kSfToken));
    EXPECT_EQ(session.sessionID(), "");
    EXPECT_EQ(session.instanceURL(), "");
  }
}

TEST_F(SalesforceClientTest, ARefusedRequestIsAGeneralFailureWithSalesforcesReason) {
  SalesforceSession session = signedIn();
  sandbox().salesforce().endSessions();
  Expected<std::string> answer = std::string("not run");
  run([&] {
    answer =
        session.rest("GET", session.sobjectURL("Licence_Microsoft_365__c", "a0X"), std::nullopt);
  });
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "general failure");
  EXPECT_EQ(output_.err, std::vector<std::string>{
                             "salesforce: GET answered with status 401 (INVALID_SESSION_ID: "
                             "Session expired or invalid)"});
}

TEST_F(SalesforceClientTest, QueryGivesBatchesUntilDone) {
  sandbox().salesforce().setBatchSize(2);
  sandbox().salesforce().setRecords({json::Object{{"ExternalId__c", "1"}},
                                     json::Object{{"ExternalId__c", "2"}},
                                     json::Object{{"ExternalId__c", "3"}}});
  SalesforceSession session = signedIn();
  Expected<QueryBatch> first =
      session.query("SELECT Id, ExternalId__c FROM Licence_Microsoft_365__c");
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(first->done);
  ASSERT_EQ(first->records.size(), 2u);
  EXPECT_EQ(first->records[0].objectName, "Licence_Microsoft_365__c");
  EXPECT_EQ(first->records[1].text("ExternalId__c"), "2");
  EXPECT_EQ(first->records[1].field("Name"), nullptr);  // not selected

  Expected<QueryBatch> second = session.queryMore(first->nextRecordsURL);
  ASSERT_TRUE(second) << second.error();
  EXPECT_TRUE(second->done);
  EXPECT_EQ(second->nextRecordsURL, "");
  ASSERT_EQ(second->records.size(), 1u);
  EXPECT_EQ(second->records[0].text("ExternalId__c"), "3");
  EXPECT_EQ(requests().at(1).target, first->nextRecordsURL);
}

TEST_F(SalesforceClientTest, QueryAnswersOfAnotherFormFail) {
  const struct {
    const char* name;
    const char* body;
    bool accepted;
  } cases[] = {
      {"records absent", R"({"totalSize":0,"done":true})", true},
      {"records null", R"({"done":true,"records":null})", true},
      {"records empty", R"({"done":true,"records":[]})", true},
      {"not JSON", "{not json", false},
      {"an array", R"([{"Id":"1"}])", false},
      {"records an object", R"({"records":{"Id":"1"}})", false},
      {"a record not an object", R"({"records":["1"]})", false},
      {"records named twice", R"({"records":[],"records":[]})", false},
      {"a bad record, then text that is not JSON", R"({"records":["1",})", false},
      {"done, then more", R"({"done":true,"records":[]} {})", false},
  };
  SalesforceSession session = signedIn();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox().faults().clear();
    sandbox().faults().add(testing::statusFault("GET", "/services/data/v51.0/query", 200, c.body));
    Expected<QueryBatch> batch = Error{"not run"};
    run([&] { batch = session.query("SELECT Id FROM Licence_Microsoft_365__c"); });
    EXPECT_EQ(batch.ok(), c.accepted);
    if (batch) {
      EXPECT_TRUE(batch->records.empty());
      EXPECT_TRUE(output_.err.empty());
    } else {
      EXPECT_EQ(output_.err, std::vector<std::string>{
                                 "salesforce: failed query request: " + sandbox().baseURL() +
                                 "/services/data/v51.0/query?q=SELECT%20Id%20FROM%20"
                                 "Licence_Microsoft_365__c"});
    }
  }
}

TEST_F(SalesforceClientTest, RecordOperationsWriteTheirDiagnostics) {
  SalesforceSession session = signedIn();
  SalesforceRecord record{.objectName = "Licence_Microsoft_365__c", .fields = {}};
  record.set("ExternalId__c", "K-1");

  const Expected<std::string> id = session.create(record);
  ASSERT_TRUE(id) << id.error();
  const Expected<SalesforceRecord> read = session.read(record.objectName, *id);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->text("Id"), *id);
  EXPECT_EQ(read->text("ExternalId__c"), "K-1");
  EXPECT_NE(read->field("attributes"), nullptr);

  SalesforceRecord change{.objectName = record.objectName, .fields = {}};
  change.set("Id", *id);
  change.set("Statut__c", "Suspended");
  bool updated = false;
  bool readWithoutID = true;
  run([&] {
    updated = session.update(change).ok();
    readWithoutID = session.read(record.objectName, "").ok();
  });
  EXPECT_TRUE(updated);
  EXPECT_FALSE(readWithoutID);
  EXPECT_EQ(output_.err,
            (std::vector<std::string>{
                "salesforce: update Licence_Microsoft_365__c: " + *id + " updated, answer: ",
                "salesforce: read Licence_Microsoft_365__c: object id not found"}));
  const auto logged = requests();
  ASSERT_EQ(logged.size(), 3u);  // the read with an empty id sent nothing
  EXPECT_EQ(logged[2].method, "PATCH");
  EXPECT_EQ(logged[2].target, std::string(kSobjects) + *id);
  EXPECT_EQ(logged[2].body, R"({"Statut__c":"Suspended"})");
}

// An accepted create's answer is read without a tree: the id it yields must be the one the
// whole answer names, whatever the members' order, repetitions and neighbours.
TEST_F(SalesforceClientTest, AnAcceptedCreateYieldsTheIDItsAnswerNames) {
  const struct {
    const char* name;
    const char* body;
    const char* id;
  } cases[] = {
      {"the usual answer", R"({"id":"a0Bsb0000000007AAA","success":true,"errors":[]})",
       "a0Bsb0000000007AAA"},
      {"members in another order, blanks",
       R"( { "errors" : [ ] , "success" : true ,)"
       R"( "id" : "a0Bsb0000000008AAA" } )",
       "a0Bsb0000000008AAA"},
      {"the later success true", R"({"success":false,"id":"a0B1","success":true})", "a0B1"},
      {"the later id", R"({"id":"first","success":true,"id":"a0B2"})", "a0B2"},
      {"nested members of the same names",
       R"({"warnings":[{"id":"no","success":false}],"info":{"id":"no"},"id":"a0B3",)"
       R"("success":true})",
       "a0B3"},
      {"an escaped id", R"({"id":"a0B\u0034","success":true})", "a0B4"},
  };
  SalesforceSession session = signedIn();
  SalesforceRecord record{.objectName = "Licence_Microsoft_365__c", .fields = {}};
  record.set("ExternalId__c", "K-1");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox().faults().clear();
    sandbox().faults().add(testing::statusFault("POST", std::string(kSobjects), 201, c.body));
    Expected<std::string> id = Error{"not run"};
    run([&] { id = session.create(record); });
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, c.id);
    EXPECT_TRUE(output_.err.empty());
  }
}

// readText scans the answer for one field; it must read what read() then text() reads, and
// fail with the same lines.
TEST_F(SalesforceClientTest, ReadTextAgreesWithReadingTheWholeRecord) {
  struct Case {
    const char* name;
    const char* body;
  };
  const Case cases[] = {
      {"the field", R"({"attributes":{"type":"L","Name":"no"},"Id":"a","Name":"L-0001"})"},
      {"named twice, the later wins", R"({"Name":"first","Name":"L-0002"})"},
      {"escaped and not ASCII", R"({"Name":"L\u00e9-\"3\""})"},
      {"absent", R"({"Id":"a","Names":"L-9"})"},
      {"null", R"({"Name":null})"},
      {"a number", R"({"Name":12})"},
      {"an object", R"({"Name":{"Name":"inner"}})"},
      {"not an object", R"(["Name","L-1"])"},
      {"not JSON", R"({"Name":"L-1")"},
      {"text after the object", R"({"Name":"L-1"} x)"},
  };
  SalesforceSession session = signedIn();
  const std::string path = std::string(kSobjects) + "a0Bsb0000000001";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox().faults().clear();
    sandbox().faults().add(testing::statusFault("GET", path, 200, c.body));
    Expected<SalesforceRecord> whole = Error{"not run"};
    run([&] { whole = session.read("Licence_Microsoft_365__c", "a0Bsb0000000001"); });
    const std::vector<std::string> wholeLines = output_.err;
    Expected<std::string> text = Error{"not run"};
    run([&] { text = session.readText("Licence_Microsoft_365__c", "a0Bsb0000000001", "Name"); });
    ASSERT_EQ(text.ok(), whole.ok());
    if (text) {
      EXPECT_EQ(*text, whole->text("Name"));
    } else {
      EXPECT_EQ(text.error(), whole.error());
    }
    EXPECT_EQ(output_.err, wholeLines);
  }
}

}  // namespace
}  // namespace seatrelay::salesforce::api

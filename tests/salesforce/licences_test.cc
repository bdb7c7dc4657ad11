// Login, licence query with its batches, and the lookup, against the sandbox.
#include "salesforce/licences.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "salesforce/licence_queries.h"
#include "salesforce/sandbox_fixture.h"

namespace seatrelay::salesforce {
namespace {

using testing::kLicenceQueryTarget;
using testing::kSfClientID;
using testing::kSfPassword;
using testing::kSfToken;
using testing::kSfUser;

constexpr std::string_view kLicenceQuery =
    "SELECT Name, Id, ExternalId__c, Compte__c FROM Licence_Microsoft_365__c";

json::Object licence(std::string externalID) {
  return json::Object{{"ExternalId__c", std::move(externalID)}, {"Compte__c", "001ACC"}};
}

std::vector<std::string> externalIds(const std::vector<Record>& records) {
  std::vector<std::string> ids;
  for (const Record& record : records) ids.push_back(record.text("ExternalId__c"));
  return ids;
}

// The value of the header named exactly `name`, as the client wrote it; empty when absent.
std::string exactHeader(const sandbox::LoggedRequest& request, std::string_view name) {
  for (const auto& [headerName, value] : request.headers) {
    if (headerName == name) return value;
  }
  return {};
}

class SfLoginTest : public testing::SalesforceTest {};

TEST_F(SfLoginTest, SendsTheLoginCallAndSignsIn) {
  start();
  for (const std::string suffix : {"", "/"}) {
    SCOPED_TRACE("login URL ending with \"" + suffix + "\"");
    sandbox().requests().clear();
    Session session(http_, "", "", "");
    EXPECT_FALSE(run([&] {
      session = sfLogin(http_, sandbox().baseURL() + suffix, kSfClientID, "51.0", kSfUser,
                        kSfPassword, kSfToken);
    }));
    EXPECT_TRUE(output_.out.empty());
    EXPECT_EQ(output_.err,
              (std::vector<std::string>{"salesforce: authenticated as jdoe&co@example.com"}));
    EXPECT_EQ(session.loginBaseURL(), sandbox().baseURL() + "/");
    EXPECT_EQ(session.sessionID(), scenario_.salesforce.sessionID);
    EXPECT_EQ(session.instanceURL(), sandbox().baseURL());

    const auto logged = requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, "POST");
    EXPECT_EQ(logged[0].target, "//services/Soap/u/51.0");
    EXPECT_EQ(exactHeader(logged[0], "Content-Type"), "text/xml");
    EXPECT_EQ(exactHeader(logged[0], "Charset"), "UTF-8");
    EXPECT_EQ(exactHeader(logged[0], "Soapaction"), "login");
    const std::string& body = logged[0].body;
    EXPECT_NE(body.find("<urn:password>p&amp;ss&lt;w&#39;rd&#34;&gt;T0k&amp;n&lt;</urn:password>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<urn:username>jdoe&amp;co@example.com</urn:username>"), std::string::npos);
    EXPECT_NE(body.find("<urn:client>seatrelay&lt;&amp;&gt;</urn:client>"), std::string::npos);
  }
}

TEST_F(SfLoginTest, ARefusedLoginStopsWithTheFatalLineAlone) {
  start();
  EXPECT_TRUE(run([&] {
    sfLogin(http_, sandbox().baseURL(), kSfClientID, "51.0", "jdoe", "wrong-password", kSfToken);
  }));
  EXPECT_EQ(output_.out, (std::vector<std::string>{"[FTAL] Erreur à l'authentification pourjdoe"}));
  EXPECT_TRUE(diagnosed("status 500 (INVALID_LOGIN: Invalid username, password"));
  EXPECT_FALSE(shown("wrong-password"));
  EXPECT_FALSE(shown(kSfToken));
}

TEST_F(SfLoginTest, AnAnswerThatIsNotALoginAnswerIsFatalToo) {
  start();
  failWith("POST", "//services/Soap/u/51.0", false, 200,
           "<?xml version=\"1.0\"?><html><body>Maintenance</body></html>");
  EXPECT_TRUE(run([&] {
    sfLogin(http_, sandbox().baseURL(), kSfClientID, "51.0", kSfUser, kSfPassword, kSfToken);
  }));
  EXPECT_EQ(
      output_.out,
      (std::vector<std::string>{"[FTAL] Erreur à l'authentification pourjdoe&co@example.com"}));
  EXPECT_TRUE(diagnosed("login: parsing the answer failed: the login answer's root element"));
}

class SfRequestTest : public testing::SalesforceTest {};

TEST_F(SfRequestTest, LoadsTheLicencesWithTheExactQuery) {
  scenario_.salesforce.records = {licence("A"), licence("B")};
  start();
  Session session = signedIn();
  std::vector<Record> records;
  EXPECT_FALSE(run([&] {
    records =
        testing::licencesOf(session, "Licence_Microsoft_365__c").value_or(std::vector<Record>{});
  }));
  EXPECT_TRUE(output_.out.empty());

  const auto logged = requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "GET");
  EXPECT_EQ(logged[0].target, kLicenceQueryTarget);
  EXPECT_EQ(exactHeader(logged[0], "Authorization"), "Bearer " + scenario_.salesforce.sessionID);
  EXPECT_EQ(exactHeader(logged[0], "Content-Type"), "application/json");
  EXPECT_EQ(logged[0].body, "");

  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text("Id"), "a0Xsb0000000001AAA");
  EXPECT_EQ(records[0].text("Name"), "LIC-000001");
  EXPECT_EQ(records[0].text("Compte__c"), "001ACC");
  EXPECT_EQ(externalIds(records), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SfRequestTest, FollowsNextRecordsURLAcrossBatches) {
  scenario_.salesforce.batchSize = 2;
  scenario_.salesforce.records = {licence("1"), licence("2"), licence("3"), licence("4"),
                                  licence("5")};
  start();
  Session session = signedIn();
  const std::vector<Record> records =
      testing::requestAll(session, kLicenceQuery).value_or(std::vector<Record>{});
  EXPECT_EQ(externalIds(records), (std::vector<std::string>{"1", "2", "3", "4", "5"}));

  const auto logged = requests();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0].target, kLicenceQueryTarget);
  for (std::size_t i = 1; i < logged.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(logged[i].method, "GET");
    EXPECT_TRUE(logged[i].target.starts_with("/services/data/v51.0/query/01gsb"))
        << logged[i].target;
    EXPECT_EQ(exactHeader(logged[i], "Authorization"), "Bearer " + scenario_.salesforce.sessionID);
    EXPECT_EQ(exactHeader(logged[i], "Content-Type"), "application/json");
  }
}

TEST_F(SfRequestTest, AFailureOnAnyBatchLogsTheErrorAndGivesNothing) {
  struct Case {
    const char* name;
    std::function<void(Session&)> arrange;
    const char* error;
    std::size_t requests;
  };
  const Case cases[] = {
      {"session ended", [&](Session&) { sandbox().salesforce().endSessions(); }, "general failure",
       1},
      {"later batch refused",
       [&](Session&) {
         failWith("GET", "/services/data/v51.0/query/", true, 500,
                  R"([{"message":"Batch gone","errorCode":"UNKNOWN_EXCEPTION"}])");
       },
       "general failure", 2},
      {"not signed in",
       [&](Session& session) {
         session = Session(http_, sandbox().baseURL(), std::string(kSfClientID), "51.0");
       },
       "authentication failure", 0},
  };
  scenario_.salesforce.batchSize = 2;
  scenario_.salesforce.records = {licence("1"), licence("2"), licence("3")};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = signedIn();
    sandbox().faults().clear();
    c.arrange(session);
    std::vector<Record> records = {Record{}};
    EXPECT_FALSE(run([&] {
      records = testing::requestAll(session, kLicenceQuery).value_or(std::vector<Record>{});
    }));
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(output_.out,
              (std::vector<std::string>{"[ERRO] Erreur '" + std::string(c.error) +
                                        "' pendant la requete :" + std::string(kLicenceQuery)}));
    EXPECT_EQ(requests().size(), c.requests);
    EXPECT_TRUE(diagnosed("failed query request: "));
    EXPECT_FALSE(shown(scenario_.salesforce.sessionID));
  }
}

TEST_F(SfRequestTest, ANextURLMetTwiceEndsTheQueryAsAFailure) {
  scenario_.salesforce.batchSize = 2;
  scenario_.salesforce.records = {licence("1"), licence("2"), licence("3")};
  start();
  Session session = signedIn();
  const std::string loop = "/services/data/v51.0/query/01gLOOP-2";
  failWith("GET", "/services/data/v51.0/query/", true, 200,
           R"({"done":false,"nextRecordsUrl":")" + loop + R"(","records":[]})");
  std::optional<std::vector<Record>> records;
  EXPECT_FALSE(run([&] { records = testing::requestAll(session, kLicenceQuery); }));
  EXPECT_FALSE(records.has_value());
  EXPECT_EQ(output_.out,
            (std::vector<std::string>{"[ERRO] Erreur 'nextRecordsUrl repeats " + loop +
                                      "' pendant la requete :" + std::string(kLicenceQuery)}));
  EXPECT_EQ(requests().size(), 3u);
}

TEST(WalkToExternalID, ReturnsTheFirstRecordWhoseKeyIsEqualByteForByte) {
  const auto make = [](json::Object fields) { return Record{.objectName = "L", .fields = fields}; };
  const std::vector<Record> db = {
      make({{"Id", "1"}, {"ExternalId__c", "abc"}}),
      make({{"Id", "2"}, {"ExternalId__c", "abc"}}),
      make({{"Id", "3"}, {"ExternalId__c", "ABC"}}),
      make({{"Id", "4"}, {"ExternalId__c", nullptr}}),
      make({{"Id", "5"}, {"ExternalId__c", std::int64_t{7}}}),
      make({{"Id", "6"}, {"ExternalId__c", "7"}}),
      make({{"Id", "7"}, {"ExternalId__c", "abc "}}),
  };
  struct Case {
    const char* key;
    const char* id;  // nullptr: no match
  };
  const Case cases[] = {{"abc", "1"}, {"ABC", "3"},    {"abc ", "7"},   {"7", "6"},
                        {"", "4"},    {"ab", nullptr}, {"Abc", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Record* found = testing::walkToExternalID(db, c.key);
    if (c.id == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->text("Id"), c.id);
    }
  }
  EXPECT_EQ(testing::walkToExternalID({}, ""), nullptr);
  const std::vector<Record> withoutKey = {make({{"Id", "9"}})};
  ASSERT_NE(testing::walkToExternalID(withoutKey, ""), nullptr);
  EXPECT_EQ(testing::walkToExternalID(withoutKey, "")->text("Id"), "9");
}

}  // namespace
}  // namespace seatrelay::salesforce

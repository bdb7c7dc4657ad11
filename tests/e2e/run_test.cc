// The whole program against the sandbox: the walk, the decisions, the counts, the closing
// lines and the summary of a completed run.
#include <gtest/gtest.h>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

const std::string kDefaultAccount = "0012p00002MLt0VAAT";

// Two customers on two pages; A has one page (7 records reported), B two pages (4 each).
class CompletedRunTest : public RunTest {
 protected:
  void SetUp() override {
    // An org whose answers carry no Sforce-Limit-Info: the lines a run always wrote (a run that
    // sees the API usage adds its line before the closing one: real_services_test.cc).
    scenario_.salesforce.apiMax = 0;
    start({endCustomerPage(2, {{"A", "Alpha"}}), endCustomerPage(2, {{"B", "Bêta & Fils"}})},
          {{"A",
            {subscriptionPage(7, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "E3")},
                                {"A-2", subscriptionJson("Adobe", "Acrobat")}}})}},
           {"B",
            {subscriptionPage(4, 2, {{{"B-1", subscriptionJson("Microsoft", "E5")}}}),
             subscriptionPage(4, 2,
                              {{{"B-2", subscriptionJson("Microsoft", "Teams",
                                                         R"("additionalData":{"nceExpirationDate":)"
                                                         R"("2025-06-30T00:00:00+0000"})")}}})}}},
          {licence("A-1", "001A")});
    runProgram();
  }
};

TEST_F(CompletedRunTest, LogsTheWalkAndTheClosingLinesInOrder) {
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_EQ(out(), (std::vector<std::string>{
                       "[INFO] No .env file to load",
                       "[INFO] Nouvelle execution pour seatrelay",
                       "[DBUG] Sucessfully getting 2 endCustomerIDs",
                       "[DBUG] Sucessfully getting 1 subscriptions M365 on salesforce",
                       "[DBUG] Getting Techdata Subscriptions for Alpha with id A",
                       "[DBUG] Getting Techdata Subscriptions for Bêta & Fils with id B",
                       "[DBUG] LIC-000002Subscription Techdata ajoutée dans Salesforce ! 👊",
                       "[DBUG] LIC-000003Subscription Techdata ajoutée dans Salesforce ! 👊",
                       "[DBUG] Total customers:2",
                       "[DBUG] Total subscriptions:4",
                       "[INFO] Subscriptions created : 2",
                       "[INFO] Subscriptions updated : 1",
                       "[INFO] Traitement terminé pour seatrelay",
                   }));
}

TEST_F(CompletedRunTest, CallsEachServiceInTheRunsOrder) {
  const std::vector<std::string> lines = requestLines();
  const std::string sobjects = "/services/data/v51.0/sobjects/Licence_Microsoft_365__c/";
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "POST //services/Soap/u/51.0");
  EXPECT_EQ(lines[1], "POST /as/token.oauth2");
  EXPECT_EQ(lines[2], "GET /endCustomer/details/1");
  EXPECT_EQ(lines[3], "GET /endCustomer/details/2");
  EXPECT_TRUE(lines[4].starts_with("GET /services/data/v51.0/query?q=SELECT%20Name%2C%20Id"));
  EXPECT_EQ(lines[5], "GET /order/subscriptions/endCustomerIds/A/1");
  std::map<std::string, int> kinds;
  for (const std::string& line : lines) {
    if (line.starts_with("PATCH " + sobjects)) ++kinds["update"];
    if (line == "POST " + sobjects) ++kinds["create"];
    if (line.starts_with("GET " + sobjects)) ++kinds["read-back"];
    if (line.starts_with("PUT /techdata-subs/_doc/")) ++kinds["document"];
    if (line == "POST /teams/connector") ++kinds["summary"];
  }
  EXPECT_EQ(kinds,
            (std::map<std::string, int>{
                {"update", 1}, {"create", 2}, {"read-back", 2}, {"document", 4}, {"summary", 1}}));
  EXPECT_EQ(lines.back(), "POST /teams/connector");
  EXPECT_EQ(sandbox().requests().connectionCount(), 1u);
}

TEST_F(CompletedRunTest, DocumentsCarryTheSalesforceFieldsOfTheDecision) {
  const json::Value updated = document("A-1");
  EXPECT_EQ(textOf(updated, "sf_id"), "a0Xsb0000000001AAA");
  EXPECT_EQ(textOf(updated, "sf_name"), "LIC-000001");
  EXPECT_EQ(textOf(updated, "sf_account_id"), "001A");
  const json::Value other = document("A-2");
  EXPECT_EQ(textOf(other, "vendorName"), "Adobe");
  EXPECT_EQ(textOf(other, "sf_id"), "");
  const json::Value created = document("B-1");
  EXPECT_EQ(textOf(created, "sf_name"), "LIC-000002");
  EXPECT_EQ(textOf(created, "sf_account_id"), "");
  const auto records = licencesFor("B-2");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(textOf(records[0], "Compte__c"), kDefaultAccount);
  EXPECT_EQ(textOf(records[0], "NCE_Date_expiration__c"), "2025-06-30T00:00:00Z");
}

TEST_F(CompletedRunTest, SummaryCountsEveryCustomersRecords) {
  const auto messages = sandbox().teamsMessages();
  ASSERT_EQ(messages.size(), 1u);
  auto body = json::parse(messages[0].body);
  ASSERT_TRUE(body.ok());
  const std::string text = textOf(*body, "text");
  EXPECT_TRUE(
      text.starts_with("Objets externes : <b>11</b></br>"
                       "Objets ajoutés dans Salesforce : <b>2</b></br>"
                       "Objets mis à jour dans Salesforce : <b>1</b></br>"
                       "Objets mis à jour dans Elasticsearch : <b>4</b></br>"))
      << text;
  EXPECT_EQ(textOf(*body, "title"), "Résumé pour la tâche seatrelay");
}

// The real HTTPS path: certificate verification on, the sandbox's certificate trusted through
// SSL_CERT_FILE, and refused without it.
TEST_F(RunTest, RunsOverHttpsTrustingOnlyTheGivenCertificate) {
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Microsoft", "E3")}}})}}}, {},
        true);
  ASSERT_TRUE(sandbox().baseURL().starts_with("https://"));
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_EQ(out().back(), "[INFO] Traitement terminé pour seatrelay");
  EXPECT_EQ(sandbox().requests().connectionCount(), 1u);

  sandbox().reset();
  runProgram({{"SSL_CERT_FILE", "/dev/null"}});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_EQ(sandbox().requests().requestCount(), 0u);
  EXPECT_TRUE(out().back().starts_with("[FTAL] Erreur à l'authentification pour")) << result_.out;
}

}  // namespace
}  // namespace seatrelay::e2e

// Fatal stops end to end: exit status 1 at the first fatal line, what was written before it
// stays, and nothing is sent after it.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

class StopTest : public RunTest {
 protected:
  // Customer A (one Microsoft subscription without licence, one other) is walked before B.
  void startTwoCustomers(std::string bPage, std::string b1 = subscriptionJson("Adobe", "b")) {
    if (bPage.empty()) bPage = subscriptionPage(1, 1, {{{"B-1", b1}}});
    start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a")},
                                {"A-2", subscriptionJson("Adobe", "a")}}})}},
           {"B", {bPage}}});
  }

  // The last line of the console log.
  std::string lastLine() const {
    const auto lines = out();
    return lines.empty() ? "" : lines.back();
  }

  void expectStoppedAfter(const std::string& lastRequest) {
    EXPECT_EQ(result_.exitStatus, 1) << result_.out << result_.err;
    const auto lines = requestLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), lastRequest);
    EXPECT_TRUE(sandbox().teamsMessages().empty());
    EXPECT_EQ(result_.out.find("Traitement terminé"), std::string::npos);
    // Customer A was written before the stop and stays.
    EXPECT_TRUE(sandbox().documents().get("A-1").has_value());
    EXPECT_TRUE(sandbox().documents().get("A-2").has_value());
    EXPECT_EQ(licencesFor("A-1").size(), 1u);
  }
};

TEST_F(StopTest, APageThatDoesNotDecodeStopsWithTheDecodingTextAlone) {
  startTwoCustomers(R"({"BodyText":{"totalPages":"2","subscriptions":[]}})");
  runProgram();
  expectStoppedAfter("GET /order/subscriptions/endCustomerIds/B/1");
  const std::string line = lastLine();
  EXPECT_TRUE(line.starts_with("[FTAL] ")) << line;
  EXPECT_NE(line.find("totalPages"), std::string::npos) << line;
  EXPECT_EQ(line.find("/order/"), std::string::npos) << line;
}

TEST_F(StopTest, ARefusedCreateStopsBeforeItsDocument) {
  startTwoCustomers("", subscriptionJson("Microsoft", "b"));
  sandbox::Fault refusal = testing::statusFault(
      "POST", kSobjects, 400, R"([{"message":"bad","errorCode":"REQUIRED_FIELD_MISSING"}])");
  refusal.nth = 2;  // the first create (A-1) goes through
  sandbox().faults().add(refusal);
  runProgram();
  expectStoppedAfter("POST " + kSobjects);
  EXPECT_EQ(
      lastLine(),
      "[FTAL] Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 "
      "🚶");
  EXPECT_FALSE(sandbox().documents().get("B-1").has_value());
}

// A connection reset after a create went through and before its answer: the transport must not
// send the create again (a second record for the same key); the run stops as for a create that
// gave no id.
TEST_F(StopTest, ACreateWhoseAnswerIsLostIsNeverSentTwice) {
  startTwoCustomers("", subscriptionJson("Microsoft", "b"));
  sandbox::Fault lost;
  lost.method = "POST";
  lost.path = kSobjects;
  lost.nth = 2;  // B-1's create
  lost.action = sandbox::FaultAction::LostAnswer;
  sandbox().faults().add(lost);
  runProgram();
  expectStoppedAfter("POST " + kSobjects);
  EXPECT_EQ(licencesFor("B-1").size(), 1u) << "one create reached Salesforce, once";
  EXPECT_EQ(
      lastLine(),
      "[FTAL] Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 "
      "🚶");
}

TEST_F(StopTest, ASummaryWhoseAnswerIsLostIsPostedOnce) {
  startTwoCustomers("");
  sandbox::Fault lost;
  lost.path = "/teams/connector";
  lost.action = sandbox::FaultAction::LostAnswer;
  sandbox().faults().add(lost);
  runProgram();
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_EQ(sandbox().teamsMessages().size(), 1u);
  EXPECT_EQ(requestLines().back(), "POST /teams/connector");
  EXPECT_NE(result_.err.find("POST " + sandbox().baseURL() + ": the connection was lost"),
            std::string::npos)
      << result_.err;
}

TEST_F(StopTest, AFailedDocumentWriteStopsTheRun) {
  startTwoCustomers("");
  sandbox().faults().add(testing::statusFault("PUT", "/techdata-subs/_doc/B-1", 503, "busy"));
  runProgram();
  expectStoppedAfter("PUT /techdata-subs/_doc/B-1");
  const auto lines = out();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[lines.size() - 6], "[ERRO] Pendant la requete POST vers '" + sandbox().baseURL() +
                                         "/techdata-subs/_doc/B-1' code de retour HTTP : 503");
  EXPECT_EQ(lines[lines.size() - 4], "[ERRO] busy");
  EXPECT_TRUE(lines[lines.size() - 3].starts_with("[ERRO] The search index at ")) << "the cause";
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("[FTAL] seatrelay | Les paramètres"));
}

TEST_F(StopTest, AnUnreadableExpiryDateStopsBeforeSalesforceHearsOfIt) {
  startTwoCustomers("", subscriptionJson("Microsoft", "b",
                                         R"("additionalData":{"nceExpirationDate":"2024-03-01"})"));
  runProgram();
  expectStoppedAfter("GET /order/subscriptions/endCustomerIds/B/1");
  EXPECT_TRUE(lastLine().starts_with("[FTAL] ")) << lastLine();
  EXPECT_NE(lastLine().find("2024-03-01"), std::string::npos) << lastLine();
}

TEST_F(RunTest, AFailedLicenceLoadStopsBeforeAnyWrite) {
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Microsoft", "a")}}})}}},
        {licence("A-1", "001A")});
  sandbox::Fault busy = testing::statusFault("GET", "/services/data/v51.0/query", 503, "busy");
  busy.prefix = true;
  sandbox().faults().add(busy);
  runProgram();
  EXPECT_EQ(result_.exitStatus, 1);
  const auto lines = out();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "[ERRO] Erreur 'general failure' pendant la requete :SELECT Name, Id, ExternalId__c, "
            "Compte__c FROM Licence_Microsoft_365__c");
  EXPECT_EQ(lines.back(),
            "[FTAL] Chargement des licences Salesforce impossible : arrêt avant toute écriture "
            "pour ne pas créer de doublons");
  EXPECT_TRUE(requestLines().back().starts_with("GET /services/data/v51.0/query?q="));
  EXPECT_TRUE(licencesFor("A-1").size() == 1u);
  EXPECT_EQ(sandbox().documents().size(), 0u);
}

TEST_F(RunTest, ARefusedLoginStopsBeforeAnythingElse) {
  start({endCustomerPage(1, {})}, {});
  runProgram({{"SALESFORCE_PWD", "wrong"}});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_EQ(out().back(), "[FTAL] Erreur à l'authentification pour" + scenario_.salesforce.user);
  EXPECT_EQ(requestLines(), std::vector<std::string>{"POST //services/Soap/u/51.0"});
  EXPECT_EQ(result_.err.find("wrong"), std::string::npos) << result_.err;
}

}  // namespace
}  // namespace seatrelay::e2e

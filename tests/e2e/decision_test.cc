// Each subscription's decision end to end: update, create or neither, the counts of the report,
// and the safeguards against duplicates and miscounts.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

const std::string kFirstLicenceID = "a0Xsb0000000001AAA";

int countLines(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

TEST_F(RunTest, OnlyTheExactVendorMicrosoftReachesSalesforce) {
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A",
          {subscriptionPage(5, 1,
                            {{{"K1", subscriptionJson("microsoft", "a")},
                              {"K2", subscriptionJson("MICROSOFT", "b")},
                              {"K3", subscriptionJson("Microsoft ", "c")},
                              {"K4", subscriptionJson("Adobe", "d", R"("sf_id":"kept")")}}})}}},
        {licence("K4", "001K4")});
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  const std::vector<std::string> lines = requestLines();
  EXPECT_EQ(countLines(lines, "POST " + kSobjects) + countLines(lines, "PATCH " + kSobjects), 0);
  EXPECT_EQ(countLines(lines, "PUT /techdata-subs/_doc/"), 4);
  // Nothing is copied from the matching record of another vendor's subscription.
  EXPECT_EQ(textOf(document("K4"), "sf_id"), "kept");
  EXPECT_EQ(textOf(document("K4"), "sf_account_id"), "");
}

TEST_F(RunTest, AKeyMetTwiceIsCreatedOnceThenUpdated) {
  const std::string ms = subscriptionJson("Microsoft", "E3");
  start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
        {{"A", {subscriptionPage(1, 1, {{{"SAME", ms}}})}},
         {"B", {subscriptionPage(1, 1, {{{"SAME", ms}}})}}});
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  ASSERT_EQ(licencesFor("SAME").size(), 1u);
  const std::vector<std::string> lines = requestLines();
  EXPECT_EQ(countLines(lines, "POST " + kSobjects), 1);
  EXPECT_EQ(countLines(lines, "PATCH " + kSobjects + kFirstLicenceID), 1);
  EXPECT_TRUE(contains(out(), "[INFO] Subscriptions created : 1"));
  EXPECT_TRUE(contains(out(), "[INFO] Subscriptions updated : 1"));
  const json::Value doc = document("SAME");
  EXPECT_EQ(textOf(doc, "sf_id"), kFirstLicenceID);
  EXPECT_EQ(textOf(doc, "sf_account_id"), "0012p00002MLt0VAAT");
}

TEST_F(RunTest, ARefusedUpdateIsLoggedNotCountedAndTheRunGoesOn) {
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A",
          {subscriptionPage(2, 1,
                            {{{"K1", subscriptionJson("Microsoft", "a")}},
                             {{"K2", subscriptionJson("Microsoft", "b")}}})}}},
        {licence("K1", "001K1"), licence("K2", "001K2")});
  sandbox().faults().add(testing::statusFault(
      "PATCH", kSobjects + kFirstLicenceID, 400,
      R"([{"message":"Quantit__c: value too large","errorCode":"FIELD_INTEGRITY_EXCEPTION"}])"));
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_TRUE(contains(out(),
                       "[ERRO] Pendant dans la mise à jour de la Techdata Subscription "
                       "avec l'ID :" +
                           kFirstLicenceID));
  EXPECT_TRUE(contains(out(), "[INFO] Subscriptions updated : 1"));
  EXPECT_NE(result_.err.find("FIELD_INTEGRITY_EXCEPTION"), std::string::npos) << result_.err;
  const json::Value doc = document("K1");
  EXPECT_EQ(textOf(doc, "sf_id"), kFirstLicenceID);
  EXPECT_EQ(textOf(doc, "sf_name"), "LIC-000001");
  EXPECT_EQ(textOf(doc, "sf_account_id"), "001K1");
  const auto messages = sandbox().teamsMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].body.find("Salesforce : \\u003cb\\u003e1\\u003c/b\\u003e\\u003c/br\\u003e"
                                  "Objets mis à jour dans Elasticsearch : \\u003cb\\u003e2"),
            std::string::npos)
      << messages[0].body;
}

TEST_F(RunTest, SummaryNotAcceptedIsAnErrorButTheRunCompletes) {
  scenario_.salesforce.apiMax = 0;  // no Sforce-Limit-Info: the closing lines as they always were
  start({endCustomerPage(1, {})}, {});
  sandbox().faults().add(testing::statusFault("POST", "/teams/connector", 400, "Bad payload"));
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0);
  const std::vector<std::string> lines = out();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(
      std::vector<std::string>(lines.end() - 4, lines.end()),
      (std::vector<std::string>{
          "[ERRO] A l'envoi de la notification dans Teams", "[INFO] Subscriptions created : 0",
          "[INFO] Subscriptions updated : 0", "[INFO] Traitement terminé pour seatrelay"}));
  const std::string address = sandbox().baseURL();
  EXPECT_TRUE(contains(
      err(), "Erreur pour la requete POST vers '" + address + "' code de retour HTTP : 400"));
  EXPECT_TRUE(contains(err(), "Bad payload"));
}

TEST_F(RunTest, WorkflowWebhookGetsTheCard) {
  start({endCustomerPage(1, {})}, {});
  runProgram({{"TEAMS_URL", sandbox().baseURL() + "/teams/workflow?sig=SECRET"},
              {"TEAMS_WEBHOOK_KIND", "workflow"}});
  EXPECT_EQ(result_.exitStatus, 0);
  EXPECT_FALSE(contains(out(), "[ERRO] A l'envoi de la notification dans Teams"));
  const auto messages = sandbox().teamsMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].body.starts_with(R"({"type":"message","attachments":)"));
  EXPECT_EQ(result_.out.find("SECRET"), std::string::npos);
  EXPECT_EQ(result_.err.find("SECRET"), std::string::npos);
}

}  // namespace
}  // namespace seatrelay::e2e

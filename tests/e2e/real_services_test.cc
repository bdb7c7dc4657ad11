// What the real services do and the sandbox now plays by default, end to end: _bulk items an
// overloaded cluster refuses with 429, the org's daily API allocation (reported, kept in
// reserve, spent), the JWT audience and the client credentials address, Workflows triggers that
// require an Entra ID token, and --check asking for the index rights a run needs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/run_fixture.h"
#include "rsa_keys.h"
#include "search_index.h"

namespace seatrelay::e2e {
namespace {

class RealServicesTest : public RunTest {
 protected:
  // A (two subscriptions, one of them Microsoft with a licence record), B (one Microsoft
  // subscription without one).
  void startPages() {
    start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a")},
                                {"A-2", subscriptionJson("Adobe", "a")}}})}},
           {"B", {subscriptionPage(1, 1, {{{"B-1", subscriptionJson("Microsoft", "b")}}})}}},
          {licence("A-1", "001A")});
  }

  std::size_t count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const std::string& line : requestLines()) n += line.starts_with(prefix);
    return n;
  }

  // Whether a line of standard output holds `text`.
  bool shows(const std::string& text) const { return result_.out.find(text) != std::string::npos; }
  // Whether a line of standard error holds `text`.
  bool diagnoses(const std::string& text) const {
    return result_.err.find(text) != std::string::npos;
  }

  // The check lines of a --check run: those that are not log lines.
  std::vector<std::string> checkLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : out()) {
      if (!line.starts_with("[")) lines.push_back(line);
    }
    return lines;
  }

  // The settings of TEAMS_AUTH=entra with the sandbox's tenant and app, posting to the
  // authenticated trigger.
  std::map<std::string, std::string> entra() {
    const std::string base = sandbox().baseURL();
    const sandbox::TeamsScenario& teams = scenario_.teams;
    return {{"TEAMS_URL", base + "/teams/workflow-tenant"},
            {"TEAMS_WEBHOOK_KIND", "workflow"},
            {"TEAMS_AUTH", "entra"},
            {"TEAMS_TENANT_ID", teams.tenantID},
            {"TEAMS_CLIENT_ID", teams.clientID},
            {"TEAMS_CLIENT_SECRET", teams.clientSecret},
            {"TEAMS_LOGIN_URL", base + "/" + teams.tenantID + "/oauth2/v2.0/token"}};
  }

  // The Authorization header of the first request to `target`; empty when none.
  std::string authorizationTo(const std::string& target) {
    for (const sandbox::LoggedRequest& r : sandbox().requests().entries()) {
      if (r.target != target) continue;
      for (const auto& [name, value] : r.headers) {
        if (name == "Authorization") return value;
      }
    }
    return "";
  }
};

// an overloaded cluster refuses single _bulk items with 429; with HTTP_RETRIES those
// are sent again, alone, after 1 s, and the run completes.
TEST_F(RealServicesTest, BulkItemsRefusedWith429AreSentAgain) {
  scenario_.search.rejectedShare = 1.0 / 3;  // the third item met (B-1), then none
  startPages();
  runProgram({{"SYNC_MODE", "bulk"}, {"HTTP_RETRIES", "1"}});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_EQ(count("POST /_bulk"), 2u);
  EXPECT_EQ(sandbox().documents().all().size(), 3u);
  EXPECT_TRUE(contains(out(),
                       "[WARN] Resending 1 document the index refused with status 429 "
                       "(es_rejected_execution_exception) at " +
                           sandbox().baseURL() + ": attempt 2 of 2 in 1.0 s"))
      << result_.out;

  // Without retries the refused item stops the run, as it always did.
  sandbox().reset();
  sandbox().search().setRejectedShare(0.5);
  runProgram({{"SYNC_MODE", "bulk"}});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(shows("/techdata-subs/_doc/A-2' code de retour HTTP : 429")) << result_.out;
}

// every REST answer reports the org's allocation; the run says how much of it was used,
// and the record keeps it.
TEST_F(RealServicesTest, TheRunReportsTheApiUsageOfTheOrg) {
  scenario_.salesforce.apiUsed = 1200;
  scenario_.salesforce.apiMax = 15000;
  startPages();
  const std::string json = workDir() + "/last-run.json";
  runProgram({{"RUN_SUMMARY_FILE", json}});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  // The query, the create and its read-back, the update: four calls.
  const std::vector<std::string> lines = out();
  const auto usage =
      std::find(lines.begin(), lines.end(), "[INFO] Salesforce API usage : 1204/15000");
  ASSERT_NE(usage, lines.end()) << result_.out;
  EXPECT_EQ(*(usage + 1), "[INFO] Traitement terminé pour seatrelay");
  auto record = json::parse(readFile(json));
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->find("api_used")->asInt(), 1204);
  EXPECT_EQ(record->find("api_max")->asInt(), 15000);

  const std::string prom = workDir() + "/seatrelay.prom";
  runProgram({{"RUN_SUMMARY_FILE", prom}});
  ASSERT_EQ(result_.exitStatus, 0);
  const std::string text = readFile(prom);
  EXPECT_NE(text.find("\nseatrelay_salesforce_api_used 1207\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nseatrelay_salesforce_api_max 15000\n"), std::string::npos) << text;
}

// SALESFORCE_API_RESERVE keeps a share of the allocation for the org's other users: a
// run that would start with less stops before any write.
TEST_F(RealServicesTest, ARunStopsBeforeAnyWriteWhenTheReserveIsNotLeft) {
  scenario_.salesforce.apiUsed = 13999;
  scenario_.salesforce.apiMax = 15000;
  startPages();
  runProgram({{"SALESFORCE_API_RESERVE", "10"}});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(contains(out(),
                       "[FTAL] Salesforce API usage 14000/15000 of the org's daily "
                       "allocation leaves 1000 calls, less than SALESFORCE_API_RESERVE=10 "
                       "%: the run stops before any write"))
      << result_.out;
  EXPECT_EQ(count("POST "), 2u) << "the SOAP login and the Tech Data token only";
  EXPECT_EQ(count("PUT "), 0u);
  EXPECT_EQ(count("PATCH "), 0u);

  runProgram({{"SALESFORCE_API_RESERVE", "5"}});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
}

// a 403 REQUEST_LIMIT_EXCEEDED stops the run whatever the call, here the update that
// comes after the last call of the allocation (today a refused update is logged and the run
// goes on, to make thousands more refused calls).
TEST_F(RealServicesTest, ASpentAllocationStopsTheRun) {
  scenario_.salesforce.apiUsed = 14999;  // the licence query is the last call allowed
  scenario_.salesforce.apiMax = 15000;
  startPages();
  runProgram();
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(contains(out(),
                       "[FTAL] Salesforce refuses every call: the org's daily API "
                       "allocation is spent (API usage 15000/15000); the run stops, the "
                       "allocation counts the last 24 hours"))
      << result_.out;
  EXPECT_TRUE(
      diagnoses("PATCH answered with status 403 (REQUEST_LIMIT_EXCEEDED: TotalRequests "
                "Limit exceeded.)"))
      << result_.err;
  EXPECT_EQ(count("POST " + kSobjects), 0u) << "nothing after the refused call";
}

// the JWT assertion names the login server by default (the sandbox, like Salesforce,
// refuses a My Domain audience), and the client credentials flow at a login server stops at
// start-up, before any request.
TEST_F(RealServicesTest, TheJwtAudienceIsTheLoginServerAndClientCredentialsNeedMyDomain) {
  auto keys = sandbox::makeRsaKeyPair();
  ASSERT_TRUE(keys.ok()) << keys.error();
  scenario_.salesforce.oauth.jwtPublicKey = keys->publicKeyPem;
  startPages();
  testing::TempDir keyDir;
  const std::string keyFile = keyDir.write("seatrelay.key", keys->privateKeyPem);
  const std::map<std::string, std::string> jwt = {
      {"SALESFORCE_AUTH", "jwt"},
      {"SALESFORCE_PRIVATE_KEY_FILE", keyFile},
      {"SALESFORCE_CLIENT_ID", scenario_.salesforce.oauth.clientID}};
  runProgram(jwt);
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;

  std::map<std::string, std::string> myDomain = jwt;
  myDomain["SALESFORCE_JWT_AUDIENCE"] = sandbox().baseURL();
  runProgram(myDomain);
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(diagnoses("(invalid_grant: audience is invalid)")) << result_.err;

  sandbox().requests().clear();
  runProgram({{"SALESFORCE_AUTH", "client_credentials"},
              {"SALESFORCE_URL", "https://login.salesforce.com"},
              {"SALESFORCE_CLIENT_SECRET", scenario_.salesforce.oauth.clientSecret}});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(contains(out(),
                       "[ERRO] SALESFORCE_URL='https://login.salesforce.com' : bad "
                       "SALESFORCE_URL, the client_credentials sign-in needs the org's My "
                       "Domain address (https://<domain>.my.salesforce.com): "
                       "login.salesforce.com and test.salesforce.com refuse this flow"))
      << result_.out;
  EXPECT_TRUE(requestLines().empty());
}

// a trigger that requires authentication refuses the summary without a token; with
// TEAMS_AUTH=entra the program gets one from Entra ID and the summary is accepted. --check
// gets the token and names the mode; the failure notice carries the token too.
TEST_F(RealServicesTest, AnAuthenticatedWorkflowTakesTheSummaryWithAnEntraToken) {
  startPages();
  runProgram({{"TEAMS_URL", sandbox().baseURL() + "/teams/workflow-tenant"},
              {"TEAMS_WEBHOOK_KIND", "workflow"}});
  EXPECT_EQ(result_.exitStatus, 0);
  EXPECT_TRUE(contains(out(), "[ERRO] A l'envoi de la notification dans Teams")) << result_.out;
  EXPECT_TRUE(diagnoses("DirectApiAuthorizationRequired")) << result_.err;
  EXPECT_TRUE(sandbox().teamsMessages().empty());

  sandbox().reset();
  runProgram(entra());
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_FALSE(contains(out(), "[ERRO] A l'envoi de la notification dans Teams")) << result_.out;
  ASSERT_EQ(sandbox().teamsMessages().size(), 1u);
  EXPECT_EQ(authorizationTo("/teams/workflow-tenant"), "Bearer sandbox-entra-token-1");
  EXPECT_EQ(count("POST /" + scenario_.teams.tenantID + "/oauth2/v2.0/token"), 1u);

  runProgram(entra(), {"--check"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_EQ(checkLines().back(), "Teams: OK (Workflows webhook at " + sandbox().baseURL() +
                                     ", TEAMS_AUTH=entra: Entra ID token granted)");

  std::map<std::string, std::string> wrongSecret = entra();
  wrongSecret["TEAMS_CLIENT_SECRET"] = "wrong";
  runProgram(wrongSecret, {"--check"});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(checkLines().back().starts_with(
      "Teams: TEAMS_AUTH=entra: the Entra ID token request to " + sandbox().baseURL() +
      " was answered with status 401 (invalid_client: AADSTS7000215: Invalid client secret"))
      << checkLines().back();

  // The notice of a stopped run carries the token as well.
  sandbox().reset();
  sandbox().faults().set({testing::statusFault("GET", "/endCustomer/details/1", 500, "down")});
  std::map<std::string, std::string> notify = entra();
  notify["TEAMS_NOTIFY_FAILURE"] = "1";
  runProgram(notify);
  EXPECT_EQ(result_.exitStatus, 1);
  ASSERT_EQ(sandbox().teamsMessages().size(), 1u);
  EXPECT_NE(sandbox().teamsMessages()[0].body.find("Arrêt de la tâche seatrelay"),
            std::string::npos);
}

// --check asks for what a run needs: to write documents and, while the index does not
// exist, to create it.
TEST_F(RealServicesTest, CheckAsksForTheRightToCreateTheIndexWhileItIsMissing) {
  scenario_.search.privileges = {"index", "view_index_metadata"};
  startPages();
  runProgram({}, {"--check"});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(contains(checkLines(),
                       "search index: the index techdata-subs does not exist yet and the account "
                       "may not create it (it needs create_index or auto_configure, or the index "
                       "made beforehand)"))
      << result_.out;

  // Once the index exists, writing documents is all a run needs.
  (void)sandbox().search().index().write("made-beforehand", "{}", json::Object{},
                                         sandbox::SearchIndex::WriteMode::Index);
  runProgram({}, {"--check"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_TRUE(contains(checkLines(), "search index: OK"));
}

}  // namespace
}  // namespace seatrelay::e2e

// --check end to end: every service broken in turn, each problem named on its own line, all of
// them at once, and never a write.
#include <gtest/gtest.h>

#include "e2e/run_fixture.h"
#include "test_http_servers.h"

namespace seatrelay::e2e {
namespace {

class CheckTest : public RunTest {
 protected:
  void startWithScenario(const std::function<void(sandbox::Scenario&)>& change = {}) {
    scenario_ = sandbox::Scenario{};
    if (change) change(scenario_);
    start({endCustomerPage(1, {{"A", "Alpha"}})},
          {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Microsoft", "a")}}})}}},
          {licence("A-1", "001A")});
  }

  // The check lines of the last run: those that are not log lines.
  std::vector<std::string> checkLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : out()) {
      if (!line.starts_with("[")) lines.push_back(line);
    }
    return lines;
  }

  void expectNothingWritten() {
    for (const std::string& request : requestLines()) {
      SCOPED_TRACE(request);
      const bool read = request.starts_with("GET ") || request.starts_with("POST //services/") ||
                        request == "POST /as/token.oauth2" ||
                        request == "POST /_security/user/_has_privileges";
      EXPECT_TRUE(read);
    }
    EXPECT_TRUE(sandbox().documents().all().empty());
    EXPECT_TRUE(sandbox().teamsMessages().empty());
    EXPECT_EQ(licencesFor("A-1").size(), 1u);
  }
};

TEST_F(CheckTest, AllIsWellWhenEveryServiceAnswers) {
  startWithScenario();
  runProgram({}, {"--check"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_EQ(checkLines(), (std::vector<std::string>{
                              "settings: OK",
                              "Salesforce: OK",
                              "Tech Data: OK",
                              "search index: OK",
                              "Teams: OK (connector webhook at " + sandbox().baseURL() + ")",
                          }));
  expectNothingWritten();
}

TEST_F(CheckTest, NamesEachBrokenServiceAndNeverWrites) {
  const std::string deadWebhook =
      "http://127.0.0.1:" + std::to_string(closedPort()) + "/workflows/x?sig=secret";
  struct Case {
    const char* name;
    std::function<void(sandbox::Scenario&)> scenario;
    std::map<std::string, std::string> env;
    std::string check;  // the start of the line that must name the problem
  };
  const Case cases[] = {
      {"Salesforce refuses the password",
       {},
       {{"SALESFORCE_PWD", "wrong"}},
       "Salesforce: the sign-in was refused: login answered with status 500 (INVALID_LOGIN"},
      {"Tech Data refuses the secret",
       {},
       {{"TECHDATA_API_SECRET", "wrong"}},
       "Tech Data: the token endpoint answered with status 401"},
      {"the index refuses the password",
       {},
       {{"ELASTICSEARCH_TECHDATA_PASSWORD", "wrong"}},
       "search index: the credentials were refused (status 401)"},
      {"the account may only read",
       [](sandbox::Scenario& s) { s.search.privileges = {"read"}; },
       {},
       "search index: the account may not write to the index techdata-subs"},
      {"the prune needs to list and delete, the account may only write",
       [](sandbox::Scenario& s) {
         s.search.privileges = {"index", "create_index"};
       },
       {{"INDEX_PRUNE", "1"}},
       "search index: the account may not write, read and delete in the index techdata-subs"},
      {"the webhook is still the placeholder",
       {},
       {{"TEAMS_URL", ""}},
       "Teams: TEAMS_URL is not set (still https://teams-webhook.invalid)"},
      {"nothing answers at the webhook's host",
       {},
       {{"TEAMS_URL", deadWebhook}},
       "Teams: not reachable: http://127.0.0.1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startWithScenario(c.scenario);
    runProgram(c.env, {"--check"});
    EXPECT_EQ(result_.exitStatus, 1) << result_.out;
    const auto lines = checkLines();
    ASSERT_EQ(lines.size(), 5u) << result_.out;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                              return l.ends_with(": OK") || l.find(": OK (") != std::string::npos;
                            }),
              4)
        << "every other check still OK:\n"
        << result_.out;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.starts_with(c.check);
    })) << result_.out;
    EXPECT_EQ(result_.out.find("secret"), std::string::npos) << "the webhook's signature";
    expectNothingWritten();
  }
}

// The webhook's host is reached as a post would reach it, TLS handshake and certificate
// included, and nothing is posted.
TEST_F(CheckTest, ReachesTheWebhooksHostOverTlsWithoutPosting) {
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Microsoft", "a")}}})}}},
        {licence("A-1", "001A")}, /*tls=*/true);
  runProgram({}, {"--check"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_TRUE(
      contains(checkLines(), "Teams: OK (connector webhook at " + sandbox().baseURL() + ")"))
      << result_.out;
  expectNothingWritten();

  runProgram({{"SSL_CERT_FILE", "/dev/null"}}, {"--check"});
  EXPECT_EQ(result_.exitStatus, 1);
  const auto lines = checkLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.starts_with("Teams: not reachable: " + sandbox().baseURL() + ": ");
  })) << result_.out;
}

TEST_F(CheckTest, ListsEverySettingsProblemAtOnceAndSkipsTheServicesTheyConcern) {
  startWithScenario();
  runProgram({{"TECHDATA_API_SECRET", ""},
              {"SALESFORCE_USER", "undrtss-ocaidcdr"},
              {"HTTP_RETRIES", "twelve"}},
             {"--check"});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_EQ(checkLines(),
            (std::vector<std::string>{
                "settings: TECHDATA_API_SECRET is empty; SALESFORCE_USER is still the env.example "
                "placeholder; HTTP_RETRIES='twelve' : bad HTTP_RETRIES, expected a whole number "
                "from 0 to 10",
                "Salesforce: not checked: its settings have problems",
                "Tech Data: not checked: its settings have problems",
                "search index: OK",
                "Teams: OK (connector webhook at " + sandbox().baseURL() + ")",
            }));
  expectNothingWritten();
}

TEST_F(CheckTest, AServerWithoutSecurityCannotSayWhetherTheAccountMayWrite) {
  startWithScenario([](sandbox::Scenario& s) { s.search.securityApi = false; });
  runProgram({}, {"--check"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_TRUE(contains(checkLines(),
                       "search index: OK (reachable; write permission could not be verified: "
                       "the privilege query was answered with status 400)"))
      << result_.out;
}

}  // namespace
}  // namespace seatrelay::e2e

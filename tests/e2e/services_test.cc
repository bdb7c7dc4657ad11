// The services as they are today, end to end: one run per OAuth sign-in, documents written with
// an API key, retries that carry a run over transient failures without ever writing twice, the
// summary switched off, and the notice of a stopped run.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/run_fixture.h"
#include "rsa_keys.h"

namespace seatrelay::e2e {
namespace {

const std::string kApiKey = "VnVhQ2ZHY0JDZGJrUW0tZTVhT3g6dWkybHAyYXhUTm1zeWFrdzl0dk5udw==";

class ServicesTest : public RunTest {
 protected:
  void SetUp() override {
    auto keys = sandbox::makeRsaKeyPair();
    ASSERT_TRUE(keys.ok()) << keys.error();
    keys_ = *keys;
    scenario_.salesforce.oauth.jwtPublicKey = keys_.publicKeyPem;
    scenario_.search.apiKey = kApiKey;
    start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a")},
                                {"A-2", subscriptionJson("Adobe", "a")}}})}},
           {"B", {subscriptionPage(1, 1, {{{"B-1", subscriptionJson("Microsoft", "b")}}})}}},
          {licence("B-1", "001B")});
  }

  // The run's requests, "METHOD target", counted by target.
  std::size_t count(const std::string& line) const {
    const auto lines = requestLines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> found;
    for (const std::string& line : out()) {
      if (line.starts_with("[WARN] ")) found.push_back(line);
    }
    return found;
  }

  sandbox::RsaKeyPair keys_;
};

TEST_F(ServicesTest, RunsSignedInWithEitherOAuthFlow) {
  testing::TempDir keys;
  const std::string privateKey = keys.write("seatrelay.key", keys_.privateKeyPem);
  const std::map<std::string, std::string> modes[] = {
      {{"SALESFORCE_AUTH", "client_credentials"},
       {"SALESFORCE_CLIENT_SECRET", scenario_.salesforce.oauth.clientSecret}},
      {{"SALESFORCE_AUTH", "jwt"}, {"SALESFORCE_PRIVATE_KEY_FILE", privateKey}},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.at("SALESFORCE_AUTH"));
    sandbox().reset();
    std::map<std::string, std::string> env = mode;
    env["SALESFORCE_CLIENT_ID"] = scenario_.salesforce.oauth.clientID;
    env["SALESFORCE_PWD"] = "";
    env["SALESFORCE_SECURITY_TOKEN"] = "";
    runProgram(env);
    EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
    ASSERT_FALSE(requestLines().empty());
    EXPECT_EQ(requestLines().front(), "POST /services/oauth2/token");
    EXPECT_EQ(count("POST " + kSobjects), 1u);
    EXPECT_EQ(licencesFor("A-1").size(), 1u);
    EXPECT_TRUE(contains(out(), "[INFO] Subscriptions updated : 1"));
  }
}

TEST_F(ServicesTest, WritesDocumentsWithTheApiKey) {
  runProgram({{"ELASTICSEARCH_API_KEY", kApiKey},
              {"ELASTICSEARCH_TECHDATA_USER", ""},
              {"ELASTICSEARCH_TECHDATA_PASSWORD", ""}});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  std::size_t documents = 0;
  for (const sandbox::LoggedRequest& r : sandbox().requests().entries()) {
    if (r.method != "PUT") continue;
    ++documents;
    const auto authorization =
        std::find_if(r.headers.begin(), r.headers.end(),
                     [](const auto& header) { return header.first == "Authorization"; });
    ASSERT_NE(authorization, r.headers.end());
    EXPECT_EQ(authorization->second, "ApiKey " + kApiKey);
  }
  EXPECT_EQ(documents, 3u);
}

// Each row: one fault, the run's outcome with HTTP_RETRIES=2, and what must reach the services.
TEST_F(ServicesTest, RetriesCarryARunOverTransientFailuresAndNeverWriteTwice) {
  const auto fault = [](std::string method, std::string path, sandbox::FaultAction action,
                        int status = 503) {
    sandbox::Fault f;
    f.method = std::move(method);
    f.path = std::move(path);
    f.nth = 1;
    f.action = action;
    f.status = status;
    if (action == sandbox::FaultAction::Status) f.retryAfter = "0";
    return f;
  };
  const auto dropTwice = [&](std::string method, std::string path) {
    sandbox::Fault f = fault(std::move(method), std::move(path), sandbox::FaultAction::Drop);
    f.times = 2;
    return f;
  };
  using sandbox::FaultAction;
  struct Case {
    const char* name;
    sandbox::Fault fault;
    int exitStatus;
    std::string request;  // "METHOD target" of the request the fault hits
    std::size_t sent;     // how often that request reached the sandbox
    std::size_t warnings;
  };
  const std::string page = "/order/subscriptions/endCustomerIds/A/1";
  const Case cases[] = {
      {"a page answered 503", fault("GET", page, FaultAction::Status), 0, "GET " + page, 2, 1},
      // libcurl sends a request again on a fresh connection when a kept-alive one dies first;
      // when that one drops too, the retry layer waits and tries again.
      {"a page whose connection drops twice", dropTwice("GET", page), 0, "GET " + page, 3, 1},
      {"a create answered 503", fault("POST", kSobjects, FaultAction::Status), 0,
       "POST " + kSobjects, 2, 1},
      {"a create answered 502", fault("POST", kSobjects, FaultAction::Status, 502), 1,
       "POST " + kSobjects, 1, 0},
      {"a create whose answer is lost", fault("POST", kSobjects, FaultAction::LostAnswer), 1,
       "POST " + kSobjects, 1, 0},
      {"a document answered 429", fault("PUT", "/techdata-subs/_doc/A-2", FaultAction::Status, 429),
       0, "PUT /techdata-subs/_doc/A-2", 2, 1},
      {"the summary answered 503", fault("POST", "/teams/connector", FaultAction::Status), 0,
       "POST /teams/connector", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox().reset();
    sandbox().faults().set({c.fault});
    runProgram({{"HTTP_RETRIES", "2"}});
    EXPECT_EQ(result_.exitStatus, c.exitStatus) << result_.out << result_.err;
    EXPECT_EQ(count(c.request), c.sent);
    EXPECT_EQ(warnings().size(), c.warnings) << result_.out;
    EXPECT_LE(licencesFor("A-1").size(), 1u) << "never a second record";
  }
  // Without retries the first failure is handled as always: the page stops the run.
  sandbox().reset();
  sandbox().faults().set({cases[0].fault});
  runProgram();
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_EQ(count("GET " + page), 1u);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(ServicesTest, ARetryWarningNamesTheCallTheStatusTheAddressAndTheWait) {
  sandbox::Fault busy;
  busy.method = "GET";
  busy.path = "/endCustomer/details/1";
  busy.nth = 1;
  busy.status = 503;
  busy.retryAfter = "1";
  sandbox().faults().set({busy});
  runProgram({{"HTTP_RETRIES", "3"}});
  EXPECT_EQ(result_.exitStatus, 0);
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "[WARN] Retrying a Tech Data page request after status 503 from " +
                            sandbox().baseURL() + ": attempt 2 of 4 in 1.0 s"});
}

TEST_F(ServicesTest, ASummarySwitchedOffIsNotPosted) {
  runProgram({{"TEAMS_URL", "off"}});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_TRUE(contains(out(), "[INFO] Teams summary switched off (TEAMS_URL=off)"));
  EXPECT_FALSE(contains(out(), "[ERRO] A l'envoi de la notification dans Teams"));
  EXPECT_EQ(count("POST /teams/connector"), 0u);
  EXPECT_EQ(out().back(), "[INFO] Traitement terminé pour seatrelay");
}

TEST_F(ServicesTest, AStoppedRunPostsItsNoticeWhenAskedTo) {
  sandbox().faults().set(
      {testing::statusFault("PUT", "/techdata-subs/_doc/B-1", 400, R"({"error":"mapping"})")});
  runProgram({{"TEAMS_NOTIFY_FAILURE", "1"}});
  EXPECT_EQ(result_.exitStatus, 1);
  const auto messages = sandbox().teamsMessages();
  ASSERT_EQ(messages.size(), 1u);
  const auto notice = json::parse(messages[0].body);
  ASSERT_TRUE(notice.ok());
  EXPECT_EQ(notice->find("title")->text(), "Arrêt de la tâche seatrelay");
  const std::string text = notice->find("text")->text();
  EXPECT_TRUE(text.starts_with("La tâche s'est arrêtée : <i>The search index at " +
                               sandbox().baseURL() +
                               " refused a document of the index techdata-subs with status 400: "
                               "mapping</i>"))
      << text;
  EXPECT_NE(text.find("Objets mis à jour dans Elasticsearch : <b>2</b>"), std::string::npos)
      << text;

  sandbox().reset();
  sandbox().faults().set(
      {testing::statusFault("PUT", "/techdata-subs/_doc/B-1", 400, R"({"error":"mapping"})")});
  runProgram();
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(sandbox().teamsMessages().empty()) << "no notice unless asked for";
}

}  // namespace
}  // namespace seatrelay::e2e

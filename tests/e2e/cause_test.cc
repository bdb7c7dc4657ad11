// A stop names its cause: an error line of its own before the configuration-error line (the
// call, the status, what the service said, the setting to look at), and the same text in the
// run record's "fatal" and in the failure notice; a refusal with an empty answer names the call
// and the status on its fatal line. A stop at start-up posts the notice too, when the Teams
// settings are usable.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

const std::string kHelpLineStart = "[FTAL] seatrelay | Les paramètres d'environnements";

class CauseTest : public RunTest {
 protected:
  void SetUp() override {
    start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
          {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Adobe", "a")}}})}},
           {"B", {subscriptionPage(1, 1, {{{"B-1", subscriptionJson("Adobe", "b")}}})}}});
  }

  // The run record's "fatal" after a run with `extra` settings, failure notice asked for.
  std::string stoppedRunsFatal(std::map<std::string, std::string> extra) {
    const std::string record = workDir() + "/last-run.json";
    extra["RUN_SUMMARY_FILE"] = record;
    extra["TEAMS_NOTIFY_FAILURE"] = "1";
    runProgram(extra);
    EXPECT_EQ(result_.exitStatus, 1) << result_.out;
    const auto parsed = json::parse(readFile(record));
    EXPECT_TRUE(parsed.ok()) << readFile(record);
    return parsed ? textOf(*parsed, "fatal") : "";
  }

  // The text of the one failure notice posted.
  std::string noticeText() {
    const auto messages = sandbox().teamsMessages();
    EXPECT_EQ(messages.size(), 1u);
    if (messages.empty()) return "";
    const auto notice = json::parse(messages.back().body);
    return notice ? textOf(*notice, "text") : "";
  }
};

TEST_F(CauseTest, TheCauseComesFirstAndIsWhatTheRecordAndTheNoticeSay) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<sandbox::Fault> faults;
    std::vector<std::string> said;  // what the cause must name
  };
  const std::string base = sandbox().baseURL();
  const Case cases[] = {
      {"the index refuses the credentials",
       {{"ELASTICSEARCH_TECHDATA_PASSWORD", "wrong"}},
       {},
       {"The search index at " + base + " refused a document of the index techdata-subs",
        "status 401", "security_exception: unable to authenticate user",
        "check ELASTICSEARCH_TECHDATA_USER and ELASTICSEARCH_TECHDATA_PASSWORD"}},
      {"Tech Data refuses the secret",
       {{"TECHDATA_API_SECRET", "wrong"}},
       {},
       {"Tech Data refused the token request (POST /as/token.oauth2 at " + base + ")", "status 401",
        "invalid_client", "check TECHDATA_API_SECRET and TECHDATA_LOGIN_URL"}},
      {"a setting in the wrong case, at start-up",
       {{"SYNC_MODE", "Bulk"}},
       {},
       {"SYNC_MODE='Bulk' : bad SYNC_MODE, expected single or bulk"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox().reset();
    sandbox().faults().set(c.faults);
    const std::string fatal = stoppedRunsFatal(c.env);
    for (const std::string& part : c.said) EXPECT_NE(fatal.find(part), std::string::npos) << fatal;

    const auto lines = out();
    const auto help = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with(kHelpLineStart);
    });
    ASSERT_NE(help, lines.end()) << result_.out;
    ASSERT_NE(help, lines.begin());
    EXPECT_EQ(*(help - 1), "[ERRO] " + fatal) << "the cause, just before the generic line";

    EXPECT_TRUE(noticeText().starts_with("La tâche s'est arrêtée : <i>" + fatal + "</i>"))
        << "the notice quotes the cause: " << noticeText();
  }
}

TEST_F(CauseTest, ARefusalWithAnEmptyAnswerNamesTheCallAndTheStatus) {
  sandbox().faults().set(
      {testing::statusFault("GET", "/order/subscriptions/endCustomerIds/B/1", 503, "")});
  const std::string fatal = stoppedRunsFatal({});
  EXPECT_EQ(fatal,
            "Tech Data refused a page request (GET /order/subscriptions/endCustomerIds/B/1 "
            "at " +
                sandbox().baseURL() +
                ") with status 503 and an empty answer; Tech Data is busy or unavailable; "
                "HTTP_RETRIES carries a run over short outages");
  EXPECT_EQ(out().back(), "[FTAL] " + fatal);
  EXPECT_NE(noticeText().find(fatal), std::string::npos);

  // With an answer, the answer stays the fatal line and the cause comes first.
  sandbox().reset();
  sandbox().faults().set(
      {testing::statusFault("GET", "/order/subscriptions/endCustomerIds/B/1", 503, "busy")});
  const std::string withAnswer = stoppedRunsFatal({});
  const auto lines = out();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "[FTAL] busy");
  EXPECT_EQ(lines[lines.size() - 2], "[ERRO] " + withAnswer);
  EXPECT_NE(withAnswer.find("status 503: busy"), std::string::npos) << withAnswer;
}

// The stop may come before the Teams settings are read (a credential is checked first): they
// are read on their own for the notice, and a notice needs them all to be usable.
TEST_F(CauseTest, AStopAtStartUpPostsTheNoticeWhenTeamsCanBeReached) {
  const std::string fatal = stoppedRunsFatal({{"TECHDATA_API_SECRET", ""}});
  EXPECT_EQ(fatal, " : bad TECHDATA_API_SECRET");
  EXPECT_NE(noticeText().find("<i> : bad TECHDATA_API_SECRET</i>"), std::string::npos)
      << noticeText();
  EXPECT_EQ(requestLines(), std::vector<std::string>{"POST /teams/connector"});

  for (const auto& unusable : std::vector<std::map<std::string, std::string>>{
           {{"TECHDATA_API_SECRET", ""},
            {"TEAMS_NOTIFY_FAILURE", "1"},
            {"TEAMS_WEBHOOK_KIND", "teams"}},
           {{"TECHDATA_API_SECRET", ""}, {"TEAMS_NOTIFY_FAILURE", "1"}, {"TEAMS_URL", ""}},
           {{"TECHDATA_API_SECRET", ""}}}) {
    sandbox().reset();
    runProgram(unusable);
    EXPECT_EQ(result_.exitStatus, 1);
    EXPECT_TRUE(sandbox().teamsMessages().empty()) << result_.out;
  }
}

}  // namespace
}  // namespace seatrelay::e2e

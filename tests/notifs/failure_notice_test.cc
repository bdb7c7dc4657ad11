// The notice a stopped run posts: its words, both webhook forms, when it is not posted, and a
// notice that fails without stopping anything, against the sandbox.
#include "notifs/failure_notice.h"

#include <gtest/gtest.h>

#include "support/service_test.h"

namespace seatrelay::notifs {
namespace {

constexpr const char* kFatal =
    "Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 🚶\n";

Report stoppedReport() {
  Report r;
  r.AppName = "seatrelay";
  r.CountOnExternal = 4;
  r.UpdatedSF = 1;
  r.CreatedSF = 2;
  r.UpdatedElastic = 3;
  r.BeginDate = FixedClock("2024-03-01 02:00:00").now();
  r.EndDate = FixedClock("2024-03-01 02:07:30").now();
  return r;
}

TEST(FailureNotice, SaysThatTheRunStoppedWhyAndWhatItHadDone) {
  const Report r = stoppedReport();
  EXPECT_EQ(failureTitle(r), "Arrêt de la tâche seatrelay");
  EXPECT_EQ(failureText(r, kFatal),
            "La tâche s'est arrêtée : <i>Salesforce ne veut pas créer ma Techdata Subscription "
            "🙄. Ok je sors... 🚪 🚶</i></br>"
            "Objets externes : <b>4</b></br>"
            "Objets ajoutés dans Salesforce : <b>2</b></br>"
            "Objets mis à jour dans Salesforce : <b>1</b></br>"
            "Objets mis à jour dans Elasticsearch : <b>3</b></br>"
            "Date de début : <i>01-03-2024 02:00:00</i></br>"
            "Date d'arrêt : <i>01-03-2024 02:07:30</i>");
  // The cause is text, not markup, in the connector's HTML.
  EXPECT_TRUE(failureText(r, "bad value <x> & more")
                  .starts_with("La tâche s'est arrêtée : <i>bad value &lt;x&gt; &amp; more</i>"));
  const std::vector<Fact> facts = failureFacts(r, kFatal);
  ASSERT_EQ(facts.size(), 7u);
  EXPECT_EQ(facts[0].title, "Cause");
  EXPECT_EQ(facts[6].title, "Date d'arrêt");
}

// A fatal line can hold a whole answer body: the notice quotes at most 2,000 code points of it,
// cut between two UTF-8 sequences and followed by "…", far below Teams' 28 KB limit.
TEST(FailureNotice, QuotesAtMostTwoThousandCodePointsOfTheFatalLine) {
  EXPECT_EQ(noticeCause("short\n"), "short");
  std::string exact;
  for (int i = 0; i < 2000; ++i) exact += "é";
  EXPECT_EQ(noticeCause(exact), exact);
  const std::string longer = exact + "€€€ and the rest of the answer\n";
  EXPECT_EQ(noticeCause(longer), exact + "…");
  std::string emoji;
  for (int i = 0; i < 1999; ++i) emoji += "a";
  emoji += "🚪🚶";
  EXPECT_EQ(noticeCause(emoji), emoji.substr(0, 1999 + 4) + "…");
  const std::string body(30000, 'x');
  const std::string card =
      workflowCardJson(failureTitle(stoppedReport()), failureFacts(stoppedReport(), body));
  EXPECT_LT(card.size(), 3000u);
  EXPECT_NE(card.find(std::string(2000, 'x') + "…"), std::string::npos);
  EXPECT_LT(failureText(stoppedReport(), body).size(), 3000u);
}

class FailureNoticeTest : public testing::ServiceTest {
 protected:
  TeamsTarget target(const std::string& path, WebhookKind kind) {
    return TeamsTarget{.url = sandbox().baseURL() + path + "?sig=SECRETSIG",
                       .kind = kind,
                       .off = false,
                       .notifyFailure = true};
  }
};

TEST_F(FailureNoticeTest, PostsOnceInTheFormOfTheWebhook) {
  startSandbox();
  const Report r = stoppedReport();
  EXPECT_FALSE(run([&] {
    postFailureNotice(http_, target("/teams/connector", WebhookKind::Connector), r, kFatal);
    postFailureNotice(http_, target("/teams/workflow", WebhookKind::Workflow), r, kFatal);
  }));
  EXPECT_TRUE(output_.out.empty());
  EXPECT_TRUE(output_.err.empty());
  const auto messages = sandbox().teamsMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].body, (msftTeamsMessage{failureTitle(r), failureText(r, kFatal)}.toJson()));
  EXPECT_EQ(messages[1].body, workflowCardJson(failureTitle(r), failureFacts(r, kFatal)));
}

TEST_F(FailureNoticeTest, IsNotPostedUnlessAskedForAndAWebhookIsSet) {
  startSandbox();
  struct Case {
    const char* name;
    TeamsTarget target;
  };
  const std::string base = sandbox().baseURL();
  const Case cases[] = {
      {"not asked for", {.url = base + "/teams/connector", .notifyFailure = false}},
      {"switched off", {.url = "off", .off = true, .notifyFailure = true}},
      {"placeholder", {.url = std::string(config::kTeamsPlaceholder), .notifyFailure = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(run([&] { postFailureNotice(http_, c.target, stoppedReport(), kFatal); }));
    EXPECT_TRUE(output_.err.empty());
  }
  EXPECT_EQ(sandbox().requests().requestCount(), 0u);
}

TEST_F(FailureNoticeTest, AFailedNoticeWritesOneLineAndStopsNothing) {
  startSandbox();
  const std::string base = sandbox().baseURL();
  struct Case {
    const char* name;
    sandbox::Fault fault;
    std::string line;
  };
  const Case cases[] = {
      {"refused", testing::statusFault("POST", "/teams/connector", 400, "Bad payload"),
       "The Teams failure notice was not accepted by '" + base + "': status 400"},
      {"no answer", testing::actionFault("/teams/connector", sandbox::FaultAction::Drop),
       "The Teams failure notice was not sent: POST " + base + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox().faults().set({c.fault});
    EXPECT_FALSE(run([&] {
      postFailureNotice(http_, target("/teams/connector", WebhookKind::Connector), stoppedReport(),
                        kFatal);
    }));
    ASSERT_EQ(output_.err.size(), 1u);
    EXPECT_TRUE(output_.err[0].starts_with(c.line)) << output_.err[0];
    EXPECT_EQ(output_.err[0].find("SECRETSIG"), std::string::npos);
  }
}

}  // namespace
}  // namespace seatrelay::notifs

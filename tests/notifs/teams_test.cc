// The run summary: its text and duration, the connector message and its "1" rule, the
// Workflows card, and the standard-error lines of a refused post, against the sandbox.
#include "notifs/teams.h"

#include <gtest/gtest.h>

#include "notifs/report.h"
#include "support/service_test.h"

namespace seatrelay::notifs {
namespace {

using namespace std::chrono_literals;

Report sampleReport(std::chrono::nanoseconds duration) {
  Report r;
  r.AppName = "seatrelay";
  r.CountOnExternal = 12;
  r.UpdatedSF = 3;
  r.CreatedSF = 2;
  r.UpdatedElastic = 9;
  const FixedClock begin("2022-03-15 02:00:01");
  r.BeginDate = begin.now();
  r.BeginDate.steady = std::chrono::steady_clock::time_point{} + 1h;
  r.EndDate.wall = r.BeginDate.wall + std::chrono::duration_cast<std::chrono::seconds>(duration);
  r.EndDate.steady = *r.BeginDate.steady + duration;
  return r;
}

TEST(ReportSummary, ListsTheCountsDatesAndDuration) {
  const Report r = sampleReport(3min + 4250ms);
  EXPECT_EQ(r.summaryTitle(), "Résumé pour la tâche seatrelay");
  EXPECT_EQ(r.summaryText(),
            "Objets externes : <b>12</b></br>"
            "Objets ajoutés dans Salesforce : <b>2</b></br>"
            "Objets mis à jour dans Salesforce : <b>3</b></br>"
            "Objets mis à jour dans Elasticsearch : <b>9</b></br>"
            "Date de début : <i>15-03-2022 02:00:01</i></br>"
            "Date de fin : <i>15-03-2022 02:03:05</i></br>"
            "Durée : <i>3m4.25s</i>");
}

TEST(ReportSummary, DurationComesFromTheSteadyClock) {
  struct Case {
    std::chrono::nanoseconds duration;
    const char* text;
  };
  for (const Case& c : {Case{1h, "1h0m0s"}, Case{850ms, "850ms"}, Case{0ns, "0s"}}) {
    SCOPED_TRACE(c.text);
    Report r = sampleReport(c.duration);
    r.EndDate.wall = r.BeginDate.wall - 24h;  // the wall clock was set back during the run
    EXPECT_TRUE(r.summaryText().ends_with(std::string("Durée : <i>") + c.text + "</i>"));
  }
}

TEST(TeamsMessage, EncodesCompactlyWithEveryAngleBracketEscaped) {
  const msftTeamsMessage m{"Résumé \"q\"", "a</b></br>&\\\n\x01\xe2\x80\xa8\xff µ"};
  EXPECT_EQ(m.toJson(),
            "{\"title\":\"Résumé \\\"q\\\"\",\"text\":\"a\\u003c/b\\u003e\\u003c/br\\u003e"
            "\\u0026\\\\\\n\\u0001\\u2028\\ufffd µ\"}");
  const Report r = sampleReport(1s);
  const std::string body = msftTeamsMessage{r.summaryTitle(), r.summaryText()}.toJson();
  EXPECT_TRUE(body.starts_with("{\"title\":"));
  EXPECT_EQ(body.find_first_of("<>"), std::string::npos);
}

TEST(WebhookKind, AutoPicksWorkflowForPowerAutomateHosts) {
  struct Case {
    const char* setting;
    const char* url;
    WebhookKind kind;
  };
  const Case cases[] = {
      {"auto", "https://prod-12.westeurope.logic.azure.com:443/workflows/x?sig=s",
       WebhookKind::Workflow},
      {"auto", "https://x.environment.api.powerplatform.com/powerautomate/y",
       WebhookKind::Workflow},
      {"auto", "https://X.PowerAutomate.com/hook", WebhookKind::Workflow},
      {"auto", "https://contoso.webhook.office.com/webhookb2/abc", WebhookKind::Connector},
      {"auto", "https://logic.azure.com/x", WebhookKind::Connector},
      {"auto", "https://evil.test/?h=a.logic.azure.com", WebhookKind::Connector},
      {"connector", "https://a.logic.azure.com/x", WebhookKind::Connector},
      {"workflow", "http://127.0.0.1:8080/teams/workflow", WebhookKind::Workflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(webhookKindFor(c.setting, c.url), c.kind);
  }
}

TEST(WorkflowCard, HoldsTheTitleAndTheFactsInOrder) {
  EXPECT_EQ(
      workflowCardJson("Résumé pour la tâche seatrelay",
                       {{"Objets externes", "12"}, {"Durée", "4.2s"}}),
      R"({"type":"message","attachments":[{"contentType":"application/vnd.microsoft.card.adaptive",)"
      R"("contentUrl":null,"content":{"type":"AdaptiveCard","version":"1.4","body":[)"
      R"({"type":"TextBlock","text":"Résumé pour la tâche seatrelay","weight":"Bolder",)"
      R"("size":"Medium","wrap":true},{"type":"FactSet","facts":[)"
      R"({"title":"Objets externes","value":"12"},{"title":"Durée","value":"4.2s"}]}]}}]})");
  const auto facts = sampleReport(1s).summaryFacts();
  ASSERT_EQ(facts.size(), 7u);
  EXPECT_EQ(facts[1].title, "Objets ajoutés dans Salesforce");
  EXPECT_EQ(facts[1].value, "2");
  EXPECT_EQ(facts[6].title, "Durée");
}

class TeamsPostTest : public testing::ServiceTest {};

TEST_F(TeamsPostTest, ConnectorAcceptsOnlyTheBodyOne) {
  startSandbox();
  const std::string base = sandbox().baseURL();
  struct Case {
    int status;
    const char* body;
    bool accepted;
  };
  const Case cases[] = {
      {200, "1", true},  {200, "1\n", false},         {200, "", false},
      {200, "0", false}, {400, "Bad payload", false}, {500, "1", true},
  };
  const Report report = sampleReport(1s);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    sandbox().faults().set({testing::statusFault("POST", "/teams/connector", c.status, c.body)});
    bool accepted = false;
    EXPECT_FALSE(run([&] {
      accepted = report.SendTeamsReport(http_, base + "/teams/connector?secret=abc",
                                        WebhookKind::Connector);
    }));
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_TRUE(output_.out.empty());
    if (c.status == 200) {
      EXPECT_TRUE(output_.err.empty());
    } else {
      EXPECT_EQ(output_.err,
                (std::vector<std::string>{"Erreur pour la requete POST vers '" + base +
                                              "' code de retour HTTP : " + std::to_string(c.status),
                                          std::string(c.body)}));
    }
  }
  const auto logged = requests();
  ASSERT_FALSE(logged.empty());
  const msftTeamsMessage sent{report.summaryTitle(), report.summaryText()};
  EXPECT_EQ(logged[0].body, sent.toJson());
  EXPECT_EQ(header(logged[0], "Content-Type"), "application/json; charset=utf-8");
}

TEST_F(TeamsPostTest, WorkflowAcceptsTwoHundredsAndHidesTheSignature) {
  startSandbox();
  const std::string base = sandbox().baseURL();
  const Report report = sampleReport(1s);
  bool accepted = false;
  EXPECT_FALSE(run([&] {
    accepted = report.SendTeamsReport(http_, base + "/teams/workflow?sig=SECRETSIG",
                                      WebhookKind::Workflow);
  }));
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(output_.err.empty());
  ASSERT_EQ(sandbox().teamsMessages().size(), 1u);
  EXPECT_EQ(sandbox().teamsMessages()[0].body,
            workflowCardJson(report.summaryTitle(), report.summaryFacts()));

  sandbox().faults().add(testing::statusFault("POST", "/teams/workflow", 400, "flow failed"));
  EXPECT_FALSE(run([&] {
    accepted = report.SendTeamsReport(http_, base + "/teams/workflow?sig=SECRETSIG",
                                      WebhookKind::Workflow);
  }));
  EXPECT_FALSE(accepted);
  EXPECT_EQ(output_.err, (std::vector<std::string>{"Erreur pour la requete POST vers '" + base +
                                                       "' code de retour HTTP : 400",
                                                   "flow failed"}));
}

TEST_F(TeamsPostTest, UnreachableWebhookStopsWithOneDiagnosticLine) {
  startSandbox();
  const std::string base = sandbox().baseURL();
  sandbox().faults().add(testing::actionFault("/teams/connector", sandbox::FaultAction::Drop));
  EXPECT_TRUE(run([&] {
    sampleReport(1s).SendTeamsReport(http_, base + "/teams/connector?sig=SECRETSIG",
                                     WebhookKind::Connector);
  }));
  EXPECT_TRUE(output_.out.empty());
  ASSERT_EQ(output_.err.size(), 1u);
  EXPECT_TRUE(output_.err[0].starts_with("POST " + base + ":")) << output_.err[0];
  EXPECT_EQ(output_.err[0].find("SECRETSIG"), std::string::npos);
}

}  // namespace
}  // namespace seatrelay::notifs

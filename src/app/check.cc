// Each check answers one question with what the run itself would send, short of writing: can
// the program sign in and read the licence object with its mapped fields; can it get a Tech
// Data token and read the first end-customer page; may its account write to the index; is a
// webhook set, and can its host be reached (a connection, no post). A service whose own settings
// have problems is not contacted.
#include "app/check.h"

#include <string>
#include <vector>

#include "app/http_stack.h"
#include "app/startup.h"
#include "app/targets.h"
#include "config/settings.h"
#include "platform/encoding.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "platform/reachability.h"
#include "salesforce/licences.h"
#include "techdata/records.h"

namespace seatrelay::app {
namespace {

using platform::console;

// What one check found: whether it is a problem, and the text after the check's name.
struct Verdict {
  bool ok;
  std::string text;
};

Verdict ok(std::string note = {}) { return {true, note.empty() ? "OK" : "OK (" + note + ")"}; }
Verdict problem(std::string reason) { return {false, std::move(reason)}; }

// Whether any of the settings problems names one of `variables`.
bool mentions(const std::vector<std::string>& problems,
              std::initializer_list<std::string_view> variables) {
  for (const std::string& line : problems) {
    for (std::string_view variable : variables) {
      if (line.starts_with(variable)) return true;
    }
  }
  return false;
}

Verdict checkSalesforce(platform::HttpClient& http, const salesforce::SalesforceTarget& sf) {
  auto session = salesforce::trySignIn(http, platform::systemClock(), sf);
  if (!session) return problem("the sign-in was refused: " + session.error());
  session->setStopOnSpentAllocation(false);  // a check reports it and goes on
  auto batch = session->query(salesforce::licenceQuery(sf.objectName, true) + " LIMIT 1");
  if (!batch) {
    return problem("the query of " + sf.objectName +
                   " and its mapped fields failed: " + batch.error());
  }
  return ok();
}

Verdict checkTechdata(platform::HttpClient& http, const techdata::TechdataTarget& td) {
  const auto token = http.send(techdata::tokenRequest(td.loginURL, td.secret));
  if (!token) return problem("the token request failed: " + token.error());
  if (!platform::isSuccess(token->status)) {
    return problem("the token endpoint answered with status " + std::to_string(token->status));
  }
  techdata::returnLogin login;
  if (auto failure = techdata::decodeAnswer(token->body, login)) {
    return problem("the token answer does not read: " + *failure);
  }
  if (login.AccessToken.empty()) return problem("the token answer holds no access_token");
  const auto page = http.send(techdata::pageRequest(
      platform::systemClock(), td.apiURL, "endCustomer", login.AccessToken, td.soin, "", 1));
  if (!page) return problem("the first end-customer page failed: " + page.error());
  if (!platform::isSuccess(page->status)) {
    return problem("the first end-customer page answered with status " +
                   std::to_string(page->status));
  }
  techdata::TechEndCustomers customers;
  if (auto failure = techdata::decodeAnswer(page->body, customers)) {
    return problem("the first end-customer page does not read: " + *failure);
  }
  return ok();
}

// For an account that may write documents but not create the index: the index must exist, or
// the first write is refused (403). A GET of the index says so when the account may see it
// (view_index_metadata).
Verdict checkIndexExists(platform::HttpClient& http, const searchindex::IndexTarget& index) {
  const auto answer = http.send({.method = "GET",
                                 .url = index.url + "/" + platform::escapePathSegment(index.index),
                                 .headers = {{"Authorization", index.authorization}},
                                 .body = std::nullopt,
                                 .repeat = platform::Repeat::Safe,
                                 .purpose = "the index query"});
  if (answer && answer->status == 200) return ok();
  if (answer && answer->status == 404) {
    return problem("the index " + index.index +
                   " does not exist yet and the account may not create it (it needs create_index "
                   "or auto_configure, or the index made beforehand)");
  }
  return ok("the account may not create the index " + index.index +
            ", which must exist before the first run; whether it exists could not be verified: " +
            (answer ? "status " + std::to_string(answer->status) : answer.error()));
}

// Whether the account may do what a run does: write documents (`index`), and, when the index
// does not exist yet, create it with the first write (`create_index`, or `auto_configure`); with
// INDEX_PRUNE, list and delete them too (`read`, `delete`). A server without the security API
// (security off, or another product) cannot say, which is not counted as a problem.
Verdict checkIndex(platform::HttpClient& http, const searchindex::IndexTarget& index, bool prune) {
  const std::string body = R"({"index":[{"names":[")" + index.index +
                           R"("],"privileges":["index","create_index","auto_configure")" +
                           (prune ? R"(,"read","delete")" : "") + "]}]}";
  const auto answer = http.send(
      {.method = "POST",
       .url = index.url + "/_security/user/_has_privileges",
       .headers = {{"Authorization", index.authorization}, {"Content-Type", "application/json"}},
       .body = body,
       .repeat = platform::Repeat::Safe,
       .purpose = "the index privilege query"});
  if (!answer) return problem("not reachable: " + answer.error());
  if (answer->status == 401) return problem("the credentials were refused (status 401)");
  if (answer->status == 200) {
    const auto privileges = json::parse(answer->body);
    const json::Value* held = privileges ? privileges->find("index") : nullptr;
    held = held != nullptr ? held->find(index.index) : nullptr;
    const auto granted = [&](std::string_view name) {
      const json::Value* value = held != nullptr ? held->find(name) : nullptr;
      return value != nullptr && value->asBool() != nullptr && *value->asBool();
    };
    if (held != nullptr) {
      if (!granted("index") || (prune && (!granted("read") || !granted("delete")))) {
        return problem(prune ? "the account may not write, read and delete in the index " +
                                   index.index + " (INDEX_PRUNE=1 needs all three)"
                             : "the account may not write to the index " + index.index);
      }
      if (granted("create_index") || granted("auto_configure")) return ok();
      return checkIndexExists(http, index);
    }
  }
  return ok(
      "reachable; write permission could not be verified: the privilege query was "
      "answered with status " +
      std::to_string(answer->status));
}

// Names the webhook kind, connects to the webhook's host (TCP and TLS) without posting, and,
// with TEAMS_AUTH=entra, gets the token every post would carry.
Verdict checkTeams(platform::HttpClient& http, const notifs::TeamsTarget& teams,
                   std::chrono::seconds timeout) {
  if (teams.off) return ok("the summary is switched off");
  if (teams.url.empty() || teams.url == config::kTeamsPlaceholder) {
    return problem("TEAMS_URL is not set (still " + std::string(config::kTeamsPlaceholder) + ")");
  }
  if (auto reached = platform::connectWithoutRequest(teams.url, timeout); !reached) {
    return problem("not reachable: " + reached.error());
  }
  const bool workflow = teams.kind == notifs::WebhookKind::Workflow;
  std::string webhook = std::string(workflow ? "Workflows" : "connector") + " webhook at " +
                        platform::addressForMessage(teams.url);
  if (!teams.entraToken) return ok(webhook);
  if (auto token = teams.authorization(http); !token) {
    return problem("TEAMS_AUTH=entra: " + token.error());
  }
  return ok(webhook + ", TEAMS_AUTH=entra: Entra ID token granted");
}

}  // namespace

int runCheck(const CommandLine& line) {
  std::vector<std::string> problems;
  try {
    init(line.envFile, &problems);
  } catch (const platform::FatalStop&) {
    return 1;  // nothing here stops; kept for safety
  }
  const config::Settings& s = config::settings();
  const Targets targets = targetsFrom(s);
  HttpStack stack(s);
  platform::HttpClient& http = stack.client();

  bool allOk = true;
  const auto print = [&](std::string_view name, const Verdict& verdict) {
    allOk = allOk && verdict.ok;
    console().print(std::string(name) + ": " + verdict.text);
  };
  std::string settingsProblems;
  for (const std::string& found : problems) {
    settingsProblems += (settingsProblems.empty() ? "" : "; ") + found;
  }
  print("settings", problems.empty() ? ok() : problem(settingsProblems));
  const Verdict notChecked = problem("not checked: its settings have problems");
  print("Salesforce", mentions(problems, {"SALESFORCE_", "--env-file"})
                          ? notChecked
                          : checkSalesforce(http, targets.salesforce));
  print("Tech Data", mentions(problems, {"TECHDATA_", "--env-file"})
                         ? notChecked
                         : checkTechdata(http, targets.techdata));
  print("search index", mentions(problems, {"ELASTICSEARCH_", "--env-file"})
                            ? notChecked
                            : checkIndex(http, targets.index, s.indexPrune));
  print("Teams", mentions(problems, {"TEAMS_", "--env-file"})
                     ? notChecked
                     : checkTeams(http, targets.teams, s.httpTimeout));
  return allOk ? 0 : 1;
}

}  // namespace seatrelay::app

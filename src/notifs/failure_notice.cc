// The failure notice, in the summary's words and layout, sent without the summary's fatal path:
// a notice that fails must not hide the stop it reports.
#include "notifs/failure_notice.h"

#include "platform/log.h"
#include "platform/time_format.h"

namespace seatrelay::notifs {
namespace {

// The fatal line as one line of text: without its trailing line breaks.
std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string failureTitle(const Report& report) { return "Arrêt de la tâche " + report.AppName; }

std::vector<Fact> failureFacts(const Report& report, std::string_view fatalLine) {
  std::vector<Fact> facts = report.summaryFacts();
  facts.pop_back();  // no duration: the run did not finish
  facts.back().title = "Date d'arrêt";
  facts.insert(facts.begin(), Fact{"Cause", std::string(trimmed(fatalLine))});
  return facts;
}

std::string failureText(const Report& report, std::string_view fatalLine) {
  const std::vector<Fact> facts = failureFacts(report, fatalLine);
  std::string text = "La tâche s'est arrêtée : <i>" + htmlEscaped(facts[0].value) + "</i>";
  for (std::size_t i = 1; i < facts.size(); ++i) {
    const bool count = i + 2 < facts.size();  // all but the two dates
    text.append("</br>").append(facts[i].title).append(" : ").append(count ? "<b>" : "<i>");
    text.append(facts[i].value).append(count ? "</b>" : "</i>");
  }
  return text;
}

void postFailureNotice(platform::HttpClient& http, const TeamsTarget& target, const Report& report,
                       std::string_view fatalLine) {
  if (!target.notifyFailure || !target.configured()) return;
  const bool workflow = target.kind == WebhookKind::Workflow;
  std::string body =
      workflow ? workflowCardJson(failureTitle(report), failureFacts(report, fatalLine))
               : msftTeamsMessage{failureTitle(report), failureText(report, fatalLine)}.toJson();
  const auto answer = http.send({.method = "POST",
                                 .url = target.url,
                                 .headers = {{"Content-Type", "application/json; charset=utf-8"}},
                                 .body = std::move(body),
                                 .repeat = platform::Repeat::Never,
                                 .purpose = "the Teams failure notice"});
  if (!answer) {
    platform::diagnostics().print("The Teams failure notice was not sent: " + answer.error());
    return;
  }
  const bool accepted =
      workflow ? answer->status >= 200 && answer->status <= 299 : answer->body == "1";
  if (!accepted) {
    platform::diagnostics().printf("The Teams failure notice was not accepted by '%v': status %v",
                                   platform::addressForMessage(target.url), answer->status);
  }
}

}  // namespace seatrelay::notifs

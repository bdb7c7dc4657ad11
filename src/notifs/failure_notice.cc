// The failure notice, in the summary's words and layout, sent without the summary's fatal path:
// a notice that fails must not hide the stop it reports.
#include "notifs/failure_notice.h"

#include "platform/log.h"
#include "platform/utf8.h"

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

std::string noticeCause(std::string_view fatalLine) {
  const std::string_view line = trimmed(fatalLine);
  std::size_t at = 0;
  for (std::size_t count = 0; at < line.size(); ++count) {
    if (count == kMaxCauseCodePoints) return std::string(line.substr(0, at)) + "…";
    at += platform::utf8::step(line.substr(at)).length;
  }
  return std::string(line);
}

std::string failureTitle(const Report& report) { return "Arrêt de la tâche " + report.AppName; }

std::vector<Fact> failureFacts(const Report& report, std::string_view fatalLine) {
  std::vector<Fact> facts = {{"Cause", noticeCause(fatalLine), FactKind::Cause}};
  for (Fact& count : report.countFacts()) facts.push_back(std::move(count));
  // No duration: the run did not finish.
  facts.push_back(
      {"Date de début", platform::formatReportTime(report.BeginDate.wall), FactKind::Time});
  facts.push_back(
      {"Date d'arrêt", platform::formatReportTime(report.EndDate.wall), FactKind::Time});
  return facts;
}

std::string failureText(const Report& report, std::string_view fatalLine) {
  std::string text;
  for (const Fact& fact : failureFacts(report, fatalLine)) {
    if (fact.kind == FactKind::Cause) {
      text.append("La tâche s'est arrêtée : <i>").append(htmlEscaped(fact.value)).append("</i>");
    } else {
      text.append("</br>").append(factLine(fact));
    }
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
  const platform::Expected<std::string> authorization = target.authorization(http);
  if (!authorization) {
    platform::diagnostics().print("The Teams failure notice was not sent: " +
                                  authorization.error());
    return;
  }
  const auto answer = http.send({.method = "POST",
                                 .url = target.url,
                                 .headers = postHeaders(*authorization),
                                 .body = std::move(body),
                                 .repeat = platform::Repeat::Never,
                                 .purpose = "the Teams failure notice"});
  if (!answer) {
    platform::diagnostics().print("The Teams failure notice was not sent: " + answer.error());
    return;
  }
  const bool accepted = workflow ? platform::isSuccess(answer->status) : answer->body == "1";
  if (!accepted) {
    platform::diagnostics().printf("The Teams failure notice was not accepted by '%v': status %v",
                                   platform::addressForMessage(target.url), answer->status);
  }
}

}  // namespace seatrelay::notifs

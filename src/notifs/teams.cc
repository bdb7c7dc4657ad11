// Teams webhook posts, connector and workflow.
#include "notifs/teams.h"

#include <array>

#include "platform/json.h"
#include "platform/log.h"

namespace seatrelay::notifs {
namespace {

using platform::diagnostics;

constexpr std::array<std::string_view, 3> kWorkflowHostSuffixes = {
    ".logic.azure.com", ".powerplatform.com", ".powerautomate.com"};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The host of a URL: what addressForMessage keeps, less the scheme and port.
std::string hostOf(std::string_view url) {
  std::string address = platform::addressForMessage(url);
  const std::size_t scheme = address.find("://");
  std::string host = scheme == std::string::npos ? address : address.substr(scheme + 3);
  if (!host.empty() && host.front() == '[') return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

// Sends one JSON POST; stops the run when no answer comes back, and writes the two
// standard-error lines for a status outside 2xx (for a redirect, which is not followed, the
// second says where it pointed).
platform::HttpResponse postJson(platform::HttpClient& http, const std::string& URL,
                                std::string body, std::string_view authorization) {
  auto answer = http.send({.method = "POST",
                           .url = URL,
                           .headers = postHeaders(authorization),
                           .body = std::move(body),
                           .repeat = platform::Repeat::Never,
                           .purpose = "the Teams summary"});
  if (!answer && answer.failure().redirectStatus != 0) {
    diagnostics().printf("Erreur pour la requete POST vers '%v' code de retour HTTP : %v\n",
                         platform::addressForMessage(URL), answer.failure().redirectStatus);
    diagnostics().print(answer.error() + "\n");
    return platform::HttpResponse{.status = answer.failure().redirectStatus};
  }
  if (!answer) diagnostics().fatal(answer.error());
  if (!platform::isSuccess(answer->status)) {
    diagnostics().printf("Erreur pour la requete POST vers '%v' code de retour HTTP : %v\n",
                         platform::addressForMessage(URL), answer->status);
    diagnostics().print(answer->body + "\n");
  }
  return std::move(answer.value());
}

}  // namespace

std::vector<std::pair<std::string, std::string>> postHeaders(std::string_view authorization) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Type", "application/json; charset=utf-8"}};
  if (!authorization.empty()) headers.emplace_back("Authorization", std::string(authorization));
  return headers;
}

platform::Expected<std::string> TeamsTarget::authorization(platform::HttpClient& http) const {
  if (!entraToken) return std::string();
  return entraToken->authorization(http);
}

WebhookKind webhookKindFor(std::string_view setting, std::string_view url) {
  if (setting == "connector") return WebhookKind::Connector;
  if (setting == "workflow") return WebhookKind::Workflow;
  const std::string host = lowered(hostOf(url));
  for (std::string_view suffix : kWorkflowHostSuffixes) {
    if (host.size() > suffix.size() && host.ends_with(suffix)) return WebhookKind::Workflow;
  }
  return WebhookKind::Connector;
}

std::string factLine(const Fact& fact) {
  const bool count = fact.kind == FactKind::Count;
  return fact.title + " : " + (count ? "<b>" : "<i>") + fact.value + (count ? "</b>" : "</i>");
}

std::string msftTeamsMessage::toJson() const {
  std::string out = "{\"title\":";
  json::appendString(out, Title);
  out += ",\"text\":";
  json::appendString(out, Text);
  out += '}';
  return out;
}

bool msftTeamsMessage::postTeamsMessage(platform::HttpClient& http, const std::string& URL,
                                        std::string_view authorization) const {
  return postJson(http, URL, toJson(), authorization).body == "1";
}

std::string workflowCardJson(std::string_view title, const std::vector<Fact>& facts) {
  json::Array factValues;
  for (const Fact& fact : facts) {
    factValues.emplace_back(json::Object{{"title", fact.title}, {"value", fact.value}});
  }
  json::Object card{
      {"type", "AdaptiveCard"},
      {"version", "1.4"},
      {"body",
       json::Array{
           json::Object{{"type", "TextBlock"},
                        {"text", title},
                        {"weight", "Bolder"},
                        {"size", "Medium"},
                        {"wrap", true}},
           json::Object{{"type", "FactSet"}, {"facts", std::move(factValues)}},
       }},
  };
  const json::Value message = json::Object{
      {"type", "message"},
      {"attachments", json::Array{json::Object{
                          {"contentType", "application/vnd.microsoft.card.adaptive"},
                          {"contentUrl", nullptr},
                          {"content", std::move(card)},
                      }}},
  };
  return json::write(message);
}

bool postWorkflowCard(platform::HttpClient& http, const std::string& URL, std::string_view title,
                      const std::vector<Fact>& facts, std::string_view authorization) {
  return platform::isSuccess(
      postJson(http, URL, workflowCardJson(title, facts), authorization).status);
}

}  // namespace seatrelay::notifs

// Posting to a Microsoft Teams incoming webhook: the connector message {"title","text"},
// accepted when the answer is "1", and the Workflows Adaptive Card, accepted on any 2xx.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "notifs/entra_token.h"
#include "platform/http_client.h"

namespace seatrelay::notifs {

enum class WebhookKind { Connector, Workflow };

// The kind the TEAMS_WEBHOOK_KIND setting selects for `url`: "connector" and "workflow" as
// named; "auto" picks Workflow for hosts ending in .logic.azure.com, .powerplatform.com or
// .powerautomate.com, Connector otherwise.
WebhookKind webhookKindFor(std::string_view setting, std::string_view url);

// Where the run's summary goes, in which form. The run builds it once from the settings.
struct TeamsTarget {
  std::string url;
  WebhookKind kind = WebhookKind::Connector;
  bool off = false;            // TEAMS_URL=off: nothing is posted
  bool notifyFailure = false;  // a short post when a run stops on a fatal line
  // TEAMS_AUTH=entra: the token every post carries, for a Workflows trigger that requires
  // authentication ("Any user in my tenant"); null: none (TEAMS_AUTH=none).
  std::shared_ptr<EntraToken> entraToken{};
  // Whether a webhook is configured at all: neither off nor still the initial placeholder.
  bool configured() const { return !off && url != config::kTeamsPlaceholder; }
  // The Authorization value of a post: empty without a token; "Bearer <token>" with one (got
  // or renewed as it nears its expiry); the token request's failure otherwise.
  platform::Expected<std::string> authorization(platform::HttpClient& http) const;
};

// What a fact of the summary is: the connector text shows a count in bold, a time in italics,
// and a cause as the notice's opening sentence.
enum class FactKind { Count, Time, Cause };

// One line of the summary: a label and its value.
struct Fact {
  std::string title;
  std::string value;
  FactKind kind = FactKind::Count;
};

// The connector text's line of `fact`: its title, " : ", then its value in bold (a count) or in
// italics (anything else).
std::string factLine(const Fact& fact);

struct msftTeamsMessage {
  std::string Title;
  std::string Text;

  // The compact JSON {"title":...,"text":...}.
  std::string toJson() const;
  // POSTs the message, with `authorization` as its Authorization header when not empty; true
  // exactly when the answer body is "1". A status outside 2xx writes two standard-error lines;
  // a request that cannot be sent stops the run.
  bool postTeamsMessage(platform::HttpClient& http, const std::string& URL,
                        std::string_view authorization = {}) const;
};

// The Workflows message envelope holding one Adaptive Card: the title, then the facts.
std::string workflowCardJson(std::string_view title, const std::vector<Fact>& facts);

// POSTs the card; true for a 2xx answer (a Workflows trigger answers 202: the request is
// accepted and the flow posts the card afterwards). Failures and `authorization` as for
// postTeamsMessage.
bool postWorkflowCard(platform::HttpClient& http, const std::string& URL, std::string_view title,
                      const std::vector<Fact>& facts, std::string_view authorization = {});

// The headers of a post: Content-Type, and Authorization when `authorization` is not empty.
std::vector<std::pair<std::string, std::string>> postHeaders(std::string_view authorization);

}  // namespace seatrelay::notifs

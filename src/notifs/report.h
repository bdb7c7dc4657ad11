// The run report and its summary for Microsoft Teams: a French title and an HTML text for an
// Office 365 connector webhook, or the same facts on an Adaptive Card for a Workflows webhook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "notifs/teams.h"
#include "platform/clock.h"
#include "platform/http_client.h"

namespace seatrelay::notifs {

struct Report {
  std::string AppName;
  std::int64_t CountOnExternal = 0;
  std::int64_t UpdatedSF = 0;
  std::int64_t CreatedSF = 0;
  std::int64_t UpdatedElastic = 0;
  // Bulk mode only: licence records whose update would have changed nothing, so not sent. The
  // summary shows it only when set.
  std::optional<std::int64_t> UnchangedSF;
  platform::Instant BeginDate;
  platform::Instant EndDate;

  // "Résumé pour la tâche " + AppName.
  std::string summaryTitle() const;
  // The seven facts of the summary (eight with UnchangedSF, after the updated count), in the
  // order the text shows them.
  std::vector<Fact> summaryFacts() const;
  // The HTML text of the connector message.
  std::string summaryText() const;

  // Posts the summary to the webhook `URL` in the form `kind` wants; true when accepted.
  // A request that cannot be sent stops the run.
  bool SendTeamsReport(platform::HttpClient& http, const std::string& URL, WebhookKind kind) const;
};

}  // namespace seatrelay::notifs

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
  // The sum over the end customers of what each one's last subscriptions page reports.
  std::int64_t CountOnExternal = 0;
  // The updates Salesforce accepted; a refused one is counted apart, in the run record.
  std::int64_t UpdatedSF = 0;
  std::int64_t CreatedSF = 0;
  std::int64_t UpdatedElastic = 0;
  // Set by a run that compares fields (bulk mode): licence records whose update would have
  // changed nothing, so not sent. The summary shows it only when set.
  std::optional<std::int64_t> UnchangedSF;
  // Set when the run writes its changes (CHANGES_FILE): the seats its creates and updates added
  // and removed, and, after a walk of every page, the licence records whose subscription is gone.
  std::optional<std::int64_t> SeatsAdded;
  std::optional<std::int64_t> SeatsRemoved;
  std::optional<std::int64_t> OrphanLicences;
  // Set when the run prunes the index (INDEX_PRUNE), after a walk of every page: the documents
  // deleted (a dry run: that would be).
  std::optional<std::int64_t> DeletedDocuments;
  platform::Instant BeginDate;
  platform::Instant EndDate;

  // "Résumé pour la tâche " + AppName.
  std::string summaryTitle() const;
  // The counts as facts: at Tech Data, created, updated, unchanged, documents, then the seats
  // added and removed, the licences without subscription and the documents deleted; each
  // optional one when set.
  std::vector<Fact> countFacts() const;
  // The facts of the summary: the counts, then the start, the end and the duration.
  std::vector<Fact> summaryFacts() const;
  // The HTML text of the connector message.
  std::string summaryText() const;

  // Posts the summary to the webhook `URL` in the form `kind` wants, with `authorization` as
  // its Authorization header when not empty; true when the webhook accepted it (a Workflows
  // 202 means accepted, not yet posted). A request that cannot be sent stops the run.
  bool SendTeamsReport(platform::HttpClient& http, const std::string& URL, WebhookKind kind,
                       std::string_view authorization = {}) const;
};

}  // namespace seatrelay::notifs

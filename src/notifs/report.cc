// Formatting of the run report for the Teams summary: one list of facts, built from the named
// counts, rendered as the connector's HTML text or as the card's fact set.
#include "notifs/report.h"

#include "notifs/duration.h"

namespace seatrelay::notifs {

std::string Report::summaryTitle() const { return "Résumé pour la tâche " + AppName; }

std::vector<Fact> Report::countFacts() const {
  std::vector<Fact> facts = {
      {"Objets externes", std::to_string(CountOnExternal)},
      {"Objets ajoutés dans Salesforce", std::to_string(CreatedSF)},
      {"Objets mis à jour dans Salesforce", std::to_string(UpdatedSF)},
  };
  if (UnchangedSF) {
    facts.push_back({"Objets inchangés dans Salesforce", std::to_string(*UnchangedSF)});
  }
  facts.push_back({"Objets mis à jour dans Elasticsearch", std::to_string(UpdatedElastic)});
  const std::pair<const char*, const std::optional<std::int64_t>*> reconciled[] = {
      {"Sièges ajoutés", &SeatsAdded},
      {"Sièges retirés", &SeatsRemoved},
      {"Licences sans abonnement", &OrphanLicences},
      {"Documents supprimés", &DeletedDocuments},
  };
  for (const auto& [title, count] : reconciled) {
    if (*count) facts.push_back({title, std::to_string(**count)});
  }
  return facts;
}

std::vector<Fact> Report::summaryFacts() const {
  std::vector<Fact> facts = countFacts();
  facts.push_back({"Date de début", platform::formatReportTime(BeginDate.wall), FactKind::Time});
  facts.push_back({"Date de fin", platform::formatReportTime(EndDate.wall), FactKind::Time});
  facts.push_back({"Durée", formatDuration(platform::elapsed(BeginDate, EndDate)), FactKind::Time});
  return facts;
}

std::string Report::summaryText() const {
  std::string text;
  for (const Fact& fact : summaryFacts()) {
    if (!text.empty()) text.append("</br>");
    text.append(factLine(fact));
  }
  return text;
}

bool Report::SendTeamsReport(platform::HttpClient& http, const std::string& URL, WebhookKind kind,
                             std::string_view authorization) const {
  if (kind == WebhookKind::Workflow) {
    return postWorkflowCard(http, URL, summaryTitle(), summaryFacts(), authorization);
  }
  return msftTeamsMessage{summaryTitle(), summaryText()}.postTeamsMessage(http, URL, authorization);
}

}  // namespace seatrelay::notifs

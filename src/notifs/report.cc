// Formatting of the run report for the Teams summary.
#include "notifs/report.h"

#include "platform/time_format.h"

namespace seatrelay::notifs {

std::string Report::summaryTitle() const { return "Résumé pour la tâche " + AppName; }

std::vector<Fact> Report::summaryFacts() const {
  std::vector<Fact> facts = {
      {"Objets externes", std::to_string(CountOnExternal)},
      {"Objets ajoutés dans Salesforce", std::to_string(CreatedSF)},
      {"Objets mis à jour dans Salesforce", std::to_string(UpdatedSF)},
      {"Objets mis à jour dans Elasticsearch", std::to_string(UpdatedElastic)},
      {"Date de début", platform::formatReportTime(BeginDate.wall)},
      {"Date de fin", platform::formatReportTime(EndDate.wall)},
      {"Durée", platform::formatDuration(platform::elapsed(BeginDate, EndDate))},
  };
  if (UnchangedSF) {
    facts.insert(facts.begin() + 3,
                 Fact{"Objets inchangés dans Salesforce", std::to_string(*UnchangedSF)});
  }
  return facts;
}

std::string Report::summaryText() const {
  const std::vector<Fact> facts = summaryFacts();
  const std::size_t counts = UnchangedSF ? 5 : 4;
  std::string text;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const bool count = i < counts;
    text.append(facts[i].title).append(" : ").append(count ? "<b>" : "<i>");
    text.append(facts[i].value).append(count ? "</b>" : "</i>");
    if (i + 1 < facts.size()) text.append("</br>");
  }
  return text;
}

bool Report::SendTeamsReport(platform::HttpClient& http, const std::string& URL,
                             WebhookKind kind) const {
  if (kind == WebhookKind::Workflow) {
    return postWorkflowCard(http, URL, summaryTitle(), summaryFacts());
  }
  return msftTeamsMessage{summaryTitle(), summaryText()}.postTeamsMessage(http, URL);
}

}  // namespace seatrelay::notifs

// The one place where the way a run writes is chosen, and the closing of a run that wrote.
#include "app/subscription_writer.h"

#include <string>

#include "app/batching_writer.h"
#include "app/direct_writer.h"
#include "app/plan_printer.h"
#include "platform/log.h"
#include "salesforce/api_allocation.h"

namespace seatrelay::app {

using platform::console;

RunShape runShapeFor(bool dryRun, bool bulk) {
  RunShape shape{.compareFields = bulk, .writer = {}};
  if (dryRun) {
    shape.writer = [](const WriterContext& c) { return std::make_unique<PlanPrinter>(c); };
  } else if (bulk) {
    shape.writer = [](const WriterContext& c) { return std::make_unique<BatchingWriter>(c); };
  } else {
    shape.writer = [](const WriterContext& c) { return std::make_unique<DirectWriter>(c); };
  }
  return shape;
}

bool closeWrittenRun(platform::HttpClient& http, const notifs::TeamsTarget& teams,
                     const notifs::Report& report,
                     const std::optional<salesforce::api::ApiUsage>& apiUsage) {
  bool delivered = false;
  if (teams.off) {
    console().info("Teams summary switched off (TEAMS_URL=off)");
  } else {
    const platform::Expected<std::string> authorization = teams.authorization(http);
    if (authorization) {
      delivered = report.SendTeamsReport(http, teams.url, teams.kind, *authorization);
    } else {
      platform::diagnostics().print("Teams: " + authorization.error());
    }
    if (!delivered) console().error("A l'envoi de la notification dans Teams");
  }
  console().infof("Subscriptions created : %v", std::to_string(report.CreatedSF));
  console().infof("Subscriptions updated : %v", std::to_string(report.UpdatedSF));
  if (report.UnchangedSF) {
    console().infof("Subscriptions unchanged : %v", std::to_string(*report.UnchangedSF));
  }
  const std::pair<const char*, const std::optional<std::int64_t>*> reconciled[] = {
      {"Seats added : %v", &report.SeatsAdded},
      {"Seats removed : %v", &report.SeatsRemoved},
      {"Licences without subscription : %v", &report.OrphanLicences},
      {"Documents deleted : %v", &report.DeletedDocuments},
  };
  for (const auto& [line, count] : reconciled) {
    if (*count) console().infof(line, std::to_string(**count));
  }
  if (apiUsage) console().info(salesforce::apiUsageLine(*apiUsage));
  console().info("Traitement terminé pour ", report.AppName);
  return delivered;
}

}  // namespace seatrelay::app

// Dry-run lines and totals.
#include "app/plan_printer.h"

#include <string>

#include "platform/json.h"
#include "platform/log.h"
#include "salesforce/licence_mapping.h"

namespace seatrelay::app {

using platform::console;

PlanPrinter::PlanPrinter(const WriterContext& context) : planner_(context.planner) {
  if (planner_.comparesFields()) tally_.unchanged = 0;
}

void PlanPrinter::write(salesforce::LicencePlan plan) {
  std::string line;
  json::appendString(line, plan.key);
  line += ": ";
  // Without a record built by the planner, the body a run would send is built here.
  const auto build = [&](salesforce::LicenceWrite write) {
    if (!plan.record) (void)salesforce::licenceBody(plan.subscription, plan.key, write);
  };
  switch (plan.action) {
    case salesforce::LicenceAction::DocumentOnly:
      break;
    case salesforce::LicenceAction::Unchanged:
      ++*tally_.unchanged;
      line += "unchanged, ";
      break;
    case salesforce::LicenceAction::Update:
      build(salesforce::LicenceWrite::Update);
      ++tally_.updated;
      line += "update, ";
      // As if accepted: the key's next decision compares with what this update would send.
      planner_.updated(plan.key, plan.sent);
      break;
    case salesforce::LicenceAction::Create:
      build(salesforce::LicenceWrite::Create);
      ++tally_.created;
      line += "create, ";
      // As if answered: the record's Id and Name are not known.
      planner_.created(plan, "", "");
      break;
  }
  line += "document";
  ++tally_.documents;
  console().print(line);
}

bool PlanPrinter::close(const notifs::Report& report) {
  console().print("would create " + std::to_string(tally_.created));
  console().print("would update " + std::to_string(tally_.updated));
  if (tally_.unchanged)
    console().print("would leave unchanged " + std::to_string(*tally_.unchanged));
  console().print("documents " + std::to_string(tally_.documents));
  if (report.DeletedDocuments) {
    console().print("would delete documents " + std::to_string(*report.DeletedDocuments));
  }
  console().info("Dry run: nothing was written to Salesforce, the search index or Teams");
  return false;
}

}  // namespace seatrelay::app

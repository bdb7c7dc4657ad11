// One update or create, then one document PUT, per subscription.
#include "app/direct_writer.h"

#include "app/write_lines.h"
#include "platform/log.h"
#include "salesforce/licence_mapping.h"
#include "searchindex/bulk_store.h"
#include "searchindex/document_store.h"

namespace seatrelay::app {

using platform::console;

DirectWriter::DirectWriter(const WriterContext& context)
    : http_(context.http),
      session_(context.session),
      planner_(context.planner),
      targets_(context.targets) {}

void DirectWriter::write(salesforce::LicencePlan plan) {
  techdata::Subscription& subscription = plan.subscription;
  const std::string& objectName = planner_.objectName();
  switch (plan.action) {
    case salesforce::LicenceAction::DocumentOnly:
    case salesforce::LicenceAction::Unchanged:
      break;
    case salesforce::LicenceAction::Update:
      if (salesforce::updateSFmsft(subscription, session_, plan.key, objectName)) {
        ++tally_.updated;
        planner_.updated(plan.key, plan.sent);
      } else {
        ++tally_.refusedUpdates;
        logRefusedUpdate(subscription.SfID);
        planner_.refused(plan.key);
      }
      break;
    case salesforce::LicenceAction::Create: {
      salesforce::CreatedLicence created =
          salesforce::createSFmsft(subscription, session_, plan.key, objectName);
      if (created.sfID.empty() || created.sfName.empty()) stopOnRefusedCreate();
      planner_.created(plan, std::move(created.sfID), std::move(created.sfName));
      logCreated(subscription.SfName);
      ++tally_.created;
      break;
    }
  }
  searchindex::writeSubscriptionDocument(http_, targets_.index, plan.key, subscription);
  ++tally_.documents;
}

std::vector<std::string> DirectWriter::deleteDocuments(const std::vector<std::string>& ids) {
  return searchindex::deleteDocumentsInBulk(http_, targets_.index, ids);
}

bool DirectWriter::close(const notifs::Report& report) {
  return closeWrittenRun(http_, targets_.teams, report, session_.apiUsage());
}

}  // namespace seatrelay::app

// The run proper. One thread, one remote call at a time; a fatal line anywhere stops the run
// and leaves what was already written in place.
#include "app/run.h"

#include "app/run_lock.h"
#include "app/startup.h"
#include "config/settings.h"
#include "notifs/failure_notice.h"
#include "notifs/teams.h"
#include "platform/encoding.h"
#include "platform/json.h"
#include "platform/log.h"
#include "platform/retry_http_client.h"
#include "salesforce/licence_mapping.h"
#include "searchindex/document_store.h"
#include "techdata/client.h"

namespace seatrelay::app {
namespace {

using platform::console;

constexpr std::string_view kMicrosoft = "Microsoft";

}  // namespace

Run::Run(platform::HttpClient& http, const platform::Clock& clock, Targets targets,
         RunOptions options)
    : http_(http), clock_(clock), targets_(std::move(targets)), options_(options) {}

void Run::main() {
  const config::Settings& s = config::settings();
  FinalReport = notifs::Report{};
  FinalReport.AppName = s.appName;
  FinalReport.BeginDate = clock_.now();

  sfSession.emplace(salesforce::signIn(http_, clock_, targets_.salesforce));
  tokenAccess =
      techdata::getTechdataToken(http_, targets_.techdata.loginURL, targets_.techdata.secret);
  console().info("Nouvelle execution pour ", s.appName);

  collectEndCustomers();

  // Without the licence records every Microsoft subscription would look new and get a second
  // record: a failed load stops the run before anything is written. Bulk mode also reads the
  // mapped fields, to leave alone the records an update would not change.
  if (!salesforce::loadLicences(*sfSession, targets_.salesforce.objectName, options_.bulk,
                                sfObjects)) {
    console().fatal(
        "Chargement des licences Salesforce impossible : arrêt avant toute écriture pour ne pas "
        "créer de doublons");
  }
  if (options_.bulk && !options_.dryRun) {
    bulk_ = std::make_unique<BulkSync>(http_, *sfSession, sfObjects, targets_, FinalReport,
                                       refusedUpdates_);
  }
  console().debugf("Sucessfully getting %v subscriptions M365 on salesforce", sfObjects.size());

  for (const auto& [custID, custName] : endCustomerIDS) walkSubscriptions(custID, custName);

  if (options_.dryRun) {
    finishDryRun();
  } else {
    if (bulk_) bulk_->flush();
    finishRun();
  }
}

void Run::collectEndCustomers() {
  const techdata::TechdataTarget& td = targets_.techdata;
  customerCount = 0;
  endCustomerIDS.clear();
  for (std::int64_t page = 1, totalPages = 1; page <= totalPages;) {
    const std::string body = techdata::requestTechdata(http_, clock_, td.apiURL, "endCustomer",
                                                       tokenAccess, td.soin, "", page);
    techdata::TechEndCustomers customers;
    if (auto failure = techdata::decodeAnswer(body, customers)) console().fatal(*failure);
    for (const techdata::EndCustomersDetails& row : customers.BodyText.EndCustomersDetails) {
      endCustomerIDS[row.EndCustomerID] = row.CompanyName;
      ++customerCount;
    }
    ++page;
    totalPages = customers.BodyText.TotalPages;
  }
  console().debugf("Sucessfully getting %v endCustomerIDs", endCustomerIDS.size());
}

void Run::walkSubscriptions(const std::string& custID, const std::string& custName) {
  const techdata::TechdataTarget& td = targets_.techdata;
  console().debugf("Getting Techdata Subscriptions for %v with id %v", custName, custID);
  const std::string path =
      "order/subscriptions/endCustomerIds/" + platform::escapePathSegment(custID);
  std::int64_t totalRecords = 0;
  for (std::int64_t page = 1, totalPages = 1; page <= totalPages;) {
    const std::string body =
        techdata::requestTechdata(http_, clock_, td.apiURL, path, tokenAccess, td.soin, "", page);
    techdata::TechDataSubscriptions subscriptions;
    if (auto failure = techdata::decodeAnswer(body, subscriptions)) console().fatal(*failure);
    for (auto& element : subscriptions.BodyText.Subscriptions) {
      for (auto& [key, subscription] : element) syncSubscription(key, std::move(subscription));
    }
    totalPages = subscriptions.BodyText.TotalPages;
    totalRecords = subscriptions.BodyText.TotalRecords;
    ++page;
  }
  // The sum over end customers of what each one's last page reports: the summary's count of
  // subscriptions at Tech Data.
  FinalReport.CountOnExternal += totalRecords;
}

void Run::syncSubscription(const std::string& key, techdata::Subscription subscription) {
  const std::string& objectName = targets_.salesforce.objectName;
  ++subscriptionCount;
  if (bulk_) {
    bulk_->add(key, std::move(subscription));
    return;
  }
  const std::optional<salesforce::LicenceView> sfo = sfObjects.match(key);
  if (options_.dryRun) {
    planSubscription(key, subscription, sfo);
    return;
  }
  if (subscription.VendorName == kMicrosoft) {
    if (sfo) {
      subscription.SfID = sfo->Id;
      subscription.SfName = sfo->Name;
      subscription.SfAccountID = sfo->Compte;
      if (salesforce::updateSFmsft(subscription, *sfSession, key, objectName)) {
        ++FinalReport.UpdatedSF;
      } else {
        ++refusedUpdates_;
        console().error("Pendant dans la mise à jour de la Techdata Subscription avec l'ID :" +
                        subscription.SfID);
      }
    } else {
      const salesforce::CreatedLicence created =
          salesforce::createSFmsft(subscription, *sfSession, key, objectName);
      subscription.SfID = created.sfID;
      subscription.SfName = created.sfName;
      if (subscription.SfID.empty() || subscription.SfName.empty()) {
        console().fatal(
            "Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 🚶");
      }
      console().debug(subscription.SfName + "Subscription Techdata ajoutée dans Salesforce ! 👊");
      ++FinalReport.CreatedSF;
      // The new record joins the loaded ones, so meeting the same key again in this run
      // updates it instead of creating a duplicate.
      sfObjects.add(key, salesforce::createdLicence(subscription));
    }
  }
  searchindex::writeSubscriptionDocument(http_, targets_.index, key, subscription);
  ++FinalReport.UpdatedElastic;
}

void Run::finishRun() {
  const config::Settings& s = config::settings();
  console().debug("Total customers:", customerCount);
  console().debug("Total subscriptions:", subscriptionCount);
  FinalReport.EndDate = clock_.now();
  if (targets_.teams.off) {
    console().info("Teams summary switched off (TEAMS_URL=off)");
  } else {
    summaryDelivered_ = FinalReport.SendTeamsReport(http_, targets_.teams.url, targets_.teams.kind);
    if (!summaryDelivered_) console().error("A l'envoi de la notification dans Teams");
  }
  console().infof("Subscriptions created : %v", std::to_string(FinalReport.CreatedSF));
  console().infof("Subscriptions updated : %v", std::to_string(FinalReport.UpdatedSF));
  if (FinalReport.UnchangedSF) {
    console().infof("Subscriptions unchanged : %v", std::to_string(*FinalReport.UnchangedSF));
  }
  console().info("Traitement terminé pour ", s.appName);
}

void Run::planSubscription(const std::string& key, const techdata::Subscription& subscription,
                           const std::optional<salesforce::LicenceView>& sfo) {
  std::string line;
  json::appendString(line, key);  // a key is remote data: quoted, so that it stays one line
  line += ": ";
  if (subscription.VendorName == kMicrosoft) {
    const std::string& objectName = targets_.salesforce.objectName;
    techdata::Subscription planned = subscription;
    if (sfo) {
      planned.SfID = sfo->Id;
      // Built as the real run builds it, so that an expiry date that would stop it stops here.
      const salesforce::Record update =
          salesforce::licenceRecord(planned, key, salesforce::LicenceWrite::Update, objectName);
      const salesforce::LicenceDigest sent = salesforce::digestOf(update);
      if (options_.bulk && salesforce::changesNothing(sfo->digest, sent)) {
        ++wouldLeave_;
        line += "unchanged, ";
      } else {
        ++wouldUpdate_;
        line += "update, ";
        sfObjects.setDigest(key, salesforce::afterUpdate(sfo->digest, sent));
      }
    } else {
      (void)salesforce::licenceRecord(planned, key, salesforce::LicenceWrite::Create, objectName);
      ++wouldCreate_;
      line += "create, ";
      // As in a real run, the key now has a record: meeting it again is an update.
      salesforce::Licence created = salesforce::createdLicence(planned);
      created.digest = salesforce::digestOf(
          salesforce::licenceRecord(planned, key, salesforce::LicenceWrite::Create, objectName));
      sfObjects.add(key, created);
    }
  }
  line += "document";
  ++FinalReport.UpdatedElastic;
  console().print(line);
}

void Run::finishDryRun() {
  console().debug("Total customers:", customerCount);
  console().debug("Total subscriptions:", subscriptionCount);
  console().print("would create " + std::to_string(wouldCreate_));
  console().print("would update " + std::to_string(wouldUpdate_));
  if (options_.bulk) console().print("would leave unchanged " + std::to_string(wouldLeave_));
  console().print("documents " + std::to_string(FinalReport.UpdatedElastic));
  console().info("Dry run: nothing was written to Salesforce, the search index or Teams");
}

RunRecord Run::record(std::string_view fatalLine) const {
  return RunRecord{.version = versionText(),
                   .start = FinalReport.BeginDate,
                   .end = clock_.now(),
                   .completed = fatalLine.empty(),
                   .fatal = std::string(fatalLine),
                   .endCustomers = customerCount,
                   .subscriptions = subscriptionCount,
                   .created = FinalReport.CreatedSF,
                   .updated = FinalReport.UpdatedSF,
                   .refusedUpdates = refusedUpdates_,
                   .documents = FinalReport.UpdatedElastic,
                   .summaryDelivered = summaryDelivered_};
}

void Run::notifyStop(std::string_view fatalLine) {
  notifs::Report report = FinalReport;
  report.EndDate = clock_.now();
  notifs::postFailureNotice(http_, targets_.teams, report, fatalLine);
}

namespace {

// RUN_SUMMARY_FILE, when set; a failure to write it is one standard-error line, nothing more.
void leaveRecord(const RunRecord& record) {
  const std::string& path = config::settings().runSummaryFile;
  if (path.empty()) return;
  if (auto written = writeRunRecord(path, record); !written) {
    platform::diagnostics().print("RUN_SUMMARY_FILE: " + written.error());
  }
}

std::string_view withoutLineEnd(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

}  // namespace

void runProgram(const CommandLine& line) {
  const bool dryRun = line.action == Action::DryRun;
  const platform::Instant started = platform::systemClock().now();
  try {
    init(line.envFile);
  } catch (const platform::FatalStop& stop) {
    if (!dryRun) {
      leaveRecord(RunRecord{.version = versionText(),
                            .start = started,
                            .end = platform::systemClock().now(),
                            .fatal = std::string(withoutLineEnd(stop.message))});
    }
    throw;
  }
  const config::Settings& s = config::settings();
  // Taken before the first request and held until the process ends. A dry run writes nothing
  // and may run beside a real one.
  std::optional<RunLock> lock;
  if (!dryRun) {
    platform::Expected<RunLock> acquired = RunLock::acquire(s.lockFile);
    if (!acquired) console().fatal(acquired.error());
    lock.emplace(std::move(*acquired));
  }
  platform::CurlHttpClient curl(s.httpTimeout);
  std::optional<platform::RetryHttpClient> retrying;
  if (s.httpRetries > 0) retrying.emplace(curl, s.httpRetries);
  platform::HttpClient& http = retrying ? static_cast<platform::HttpClient&>(*retrying) : curl;
  Run run(http, platform::systemClock(), targetsFrom(s),
          RunOptions{.dryRun = dryRun, .bulk = s.syncMode == "bulk"});
  try {
    run.main();
  } catch (const platform::FatalStop& stop) {
    if (!dryRun) {
      run.notifyStop(stop.message);
      leaveRecord(run.record(withoutLineEnd(stop.message)));
    }
    throw;
  }
  if (!dryRun) leaveRecord(run.record(""));
}

}  // namespace seatrelay::app

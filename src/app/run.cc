// The run proper. One thread, one remote call at a time; a fatal line anywhere stops the run
// and leaves what was already written in place.
#include "app/run.h"

#include "app/run_lock.h"
#include "app/startup.h"
#include "config/settings.h"
#include "notifs/failure_notice.h"
#include "notifs/teams.h"
#include "platform/encoding.h"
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

Run::Run(platform::HttpClient& http, const platform::Clock& clock, Targets targets)
    : http_(http), clock_(clock), targets_(std::move(targets)) {}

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
  // record: a failed load stops the run before anything is written.
  std::optional<std::vector<salesforce::Record>> licences =
      salesforce::searchLicences(*sfSession, targets_.salesforce.objectName);
  if (!licences) {
    console().fatal(
        "Chargement des licences Salesforce impossible : arrêt avant toute écriture pour ne pas "
        "créer de doublons");
  }
  sfObjects = salesforce::LicenceIndex(std::move(*licences));
  console().debugf("Sucessfully getting %v subscriptions M365 on salesforce", sfObjects.size());

  for (const auto& [custID, custName] : endCustomerIDS) walkSubscriptions(custID, custName);

  finishRun();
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
  const salesforce::Record* sfo = sfObjects.match(key);
  if (subscription.VendorName == kMicrosoft) {
    if (sfo != nullptr) {
      subscription.SfID = sfo->text("Id");
      subscription.SfName = sfo->text("Name");
      subscription.SfAccountID = sfo->text("Compte__c");
      if (salesforce::updateSFmsft(subscription, *sfSession, key, objectName)) {
        ++FinalReport.UpdatedSF;
      } else {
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
      sfObjects.add(salesforce::createdLicenceRecord(subscription, key, objectName));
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
  } else if (!FinalReport.SendTeamsReport(http_, targets_.teams.url, targets_.teams.kind)) {
    console().error("A l'envoi de la notification dans Teams");
  }
  console().infof("Subscriptions created : %v", std::to_string(FinalReport.CreatedSF));
  console().infof("Subscriptions updated : %v", std::to_string(FinalReport.UpdatedSF));
  console().info("Traitement terminé pour ", s.appName);
}

void Run::notifyStop(std::string_view fatalLine) {
  notifs::Report report = FinalReport;
  report.EndDate = clock_.now();
  notifs::postFailureNotice(http_, targets_.teams, report, fatalLine);
}

void runProgram(const CommandLine& line) {
  init(line.envFile);
  const config::Settings& s = config::settings();
  // Taken before the first request and held until the process ends.
  platform::Expected<RunLock> lock = RunLock::acquire(s.lockFile);
  if (!lock) console().fatal(lock.error());
  platform::CurlHttpClient curl(s.httpTimeout);
  std::optional<platform::RetryHttpClient> retrying;
  if (s.httpRetries > 0) retrying.emplace(curl, s.httpRetries);
  platform::HttpClient& http = retrying ? static_cast<platform::HttpClient&>(*retrying) : curl;
  Run run(http, platform::systemClock(), targetsFrom(s));
  try {
    run.main();
  } catch (const platform::FatalStop& stop) {
    run.notifyStop(stop.message);
    throw;
  }
}

}  // namespace seatrelay::app

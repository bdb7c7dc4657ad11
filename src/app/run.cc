// The run proper. One thread decides and writes every line; with HTTP_CONCURRENCY above 1,
// pages are asked for ahead and document batches written by the request pools, and their
// answers read in the order of a run with one request at a time. A fatal line anywhere stops
// the run and leaves what was already written in place. Whether the run writes, in which way, is
// its shape's business: the run decides and hands over.
#include "app/run.h"

#include <algorithm>

#include "app/http_stack.h"
#include "app/index_prune.h"
#include "app/run_lock.h"
#include "app/startup.h"
#include "config/settings.h"
#include "notifs/failure_notice.h"
#include "platform/encoding.h"
#include "platform/log.h"
#include "platform/run_stop.h"
#include "salesforce/api_allocation.h"
#include "salesforce/sign_in.h"
#include "techdata/client.h"

namespace seatrelay::app {

using platform::console;

namespace {

const std::string kEndCustomerPath = "endCustomer";

std::string subscriptionsPath(const std::string& custID) {
  return "order/subscriptions/endCustomerIds/" + platform::escapePathSegment(custID);
}

}  // namespace

Run::Run(platform::HttpClient& http, const platform::Clock& clock, Targets targets, RunShape shape,
         Reconciliation reconciliation, InFlight inFlight)
    : http_(http),
      clock_(clock),
      targets_(std::move(targets)),
      shape_(std::move(shape)),
      reconciliation_(std::move(reconciliation)),
      inFlight_(inFlight) {}

void Run::main() {
  FinalReport = notifs::Report{};
  FinalReport.AppName = targets_.appName;
  FinalReport.BeginDate = clock_.now();
  lastProgress_ = FinalReport.BeginDate;
  // A file that cannot be written stops the run before anything else.
  if (!reconciliation_.changesFile.empty()) {
    auto opened = ChangeLog::open(reconciliation_.changesFile);
    if (!opened) console().fatal(opened.error());
    changeLog_ = std::move(*opened);
  }

  sfSession.emplace(salesforce::signIn(http_, clock_, targets_.salesforce));
  tokenAccess = techdata::TechdataToken::fetch(http_, clock_, targets_.techdata);
  pages_.emplace(http_, clock_, targets_.techdata, tokenAccess, inFlight_.techdata);
  console().info("Nouvelle execution pour ", targets_.appName);

  collectEndCustomers();

  // Without the licence records every Microsoft subscription would look new and get a second
  // record: a failed load stops the run before anything is written. A run that compares fields
  // also reads the mapped fields, to leave alone the records an update would not change.
  // The change log compares with the values the records hold: it reads them too.
  const std::string& objectName = targets_.salesforce.objectName;
  if (changeLog_) sfObjects.keepFieldValues();
  if (!salesforce::searchSF(*sfSession, objectName, shape_.compareFields || changeLog_,
                            sfObjects)) {
    console().fatal(
        "Chargement des licences Salesforce impossible : arrêt avant toute écriture pour ne pas "
        "créer de doublons");
  }
  loaded_ = true;
  salesforce::stopBelowApiReserve(*sfSession, targets_.salesforce.apiReserve);
  planner_.emplace(sfObjects, objectName, shape_.compareFields);
  if (changeLog_) planner_->observe(*changeLog_);
  if (reconciliation_.prune) planner_->rememberCarriedKeys();
  writer_ = shape_.writer(WriterContext{.http = http_,
                                        .session = *sfSession,
                                        .planner = *planner_,
                                        .targets = targets_,
                                        .salesforcePool = inFlight_.salesforce,
                                        .indexPool = inFlight_.index});
  console().debugf("Sucessfully getting %v subscriptions M365 on salesforce", sfObjects.size());

  for (const auto& [custID, custName] : endCustomerIDS) {
    pages_->expectLater(subscriptionsPath(custID), 1, 1);
  }
  for (const auto& [custID, custName] : endCustomerIDS) walkSubscriptions(custID, custName);

  finishRun();
}

void Run::collectEndCustomers() {
  const techdata::TechdataTarget& td = targets_.techdata;
  customerCount = 0;
  endCustomerIDS.clear();
  techdata::PagingGuard guard("end-customer pages", td.maxPages);
  for (std::int64_t page = 1, totalPages = 1; page <= totalPages;) {
    if (auto stop = guard.beforePage(page, totalPages)) console().fatal(*stop);
    const std::string body = pages_->read(kEndCustomerPath, page);
    techdata::TechEndCustomers customers;
    if (auto failure = techdata::decodeAnswer(body, customers)) console().fatal(*failure);
    if (auto stop =
            guard.afterPage(page, customers.BodyText.TotalPages, techdata::pageRows(customers))) {
      console().fatal(*stop);
    }
    for (const techdata::EndCustomersDetails& row : customers.BodyText.EndCustomersDetails) {
      endCustomerIDS[row.EndCustomerID] = row.CompanyName;
      ++customerCount;
    }
    if (page == 1) {
      pages_->expectNext(kEndCustomerPath, 2, std::min(customers.BodyText.TotalPages, td.maxPages));
    }
    ++page;
    totalPages = customers.BodyText.TotalPages;
  }
  pages_->forget(kEndCustomerPath);
  console().debugf("Sucessfully getting %v endCustomerIDs", endCustomerIDS.size());
}

void Run::walkSubscriptions(const std::string& custID, const std::string& custName) {
  const techdata::TechdataTarget& td = targets_.techdata;
  console().debugf("Getting Techdata Subscriptions for %v with id %v", custName, custID);
  ++customersBegun_;
  if (changeLog_) changeLog_->enterCustomer(custName);
  const std::string path = subscriptionsPath(custID);
  std::int64_t totalRecords = 0;
  techdata::PagingGuard guard("subscription pages of end customer " + custID, td.maxPages);
  for (std::int64_t page = 1, totalPages = 1; page <= totalPages;) {
    if (auto stop = guard.beforePage(page, totalPages)) console().fatal(*stop);
    const std::string body = pages_->read(path, page);
    techdata::TechDataSubscriptions subscriptions;
    if (auto failure = techdata::decodeAnswer(body, subscriptions)) console().fatal(*failure);
    if (auto stop = guard.afterPage(page, subscriptions.BodyText.TotalPages,
                                    techdata::pageRows(subscriptions))) {
      console().fatal(*stop);
    }
    for (auto& element : subscriptions.BodyText.Subscriptions) {
      for (auto& [key, subscription] : element) syncSubscription(key, std::move(subscription));
    }
    if (page == 1) {
      pages_->expectNext(path, 2, std::min(subscriptions.BodyText.TotalPages, td.maxPages));
    }
    reportProgress();
    totalPages = subscriptions.BodyText.TotalPages;
    totalRecords = subscriptions.BodyText.TotalRecords;
    ++page;
  }
  pages_->forget(path);
  // The sum over end customers of what each one's last page reports: the summary's count of
  // subscriptions at Tech Data.
  FinalReport.CountOnExternal += totalRecords;
}

void Run::syncSubscription(const std::string& key, techdata::Subscription subscription) {
  ++subscriptionCount;
  writer_->settle(key);
  writer_->write(planner_->decide(key, std::move(subscription)));
  reportProgress();
}

void Run::reportProgress() {
  if (progressEvery_.count() <= 0) return;
  const platform::Instant now = clock_.now();
  if (platform::elapsed(lastProgress_, now) < progressEvery_) return;
  lastProgress_ = now;
  const WriteTally tally = writer_ ? writer_->tally() : WriteTally{};
  console().info(platform::formatMessage(
      "Progress : %v/%v end customers, %v subscriptions, %v created, %v updated, %v documents",
      customersBegun_, endCustomerIDS.size(), subscriptionCount, tally.created, tally.updated,
      tally.documents));
}

void Run::finishRun() {
  writer_->flush();
  reconcile();
  console().debug("Total customers:", customerCount);
  console().debug("Total subscriptions:", subscriptionCount);
  FinalReport = report();
  FinalReport.EndDate = clock_.now();
  summaryDelivered_ = writer_->close(FinalReport);
}

void Run::reconcile() {
  if (changeLog_) {
    sfObjects.forEachUnmet([&](std::string_view key, std::string_view id, std::string_view name) {
      if (!key.empty()) changeLog_->orphan(key, id, name);
    });
    orphansListed_ = true;
  }
  if (reconciliation_.prune) {
    const std::optional<std::vector<std::string>> stale =
        documentsToPrune(http_, targets_.index, *planner_, reconciliation_.pruneMaxPercent);
    const std::vector<std::string> deleted =
        stale && !stale->empty() ? writer_->deleteDocuments(*stale) : std::vector<std::string>{};
    if (changeLog_) {
      for (const std::string& id : deleted) changeLog_->deletedDocument(id);
    }
    deletedDocuments_ = static_cast<std::int64_t>(deleted.size());
  }
}

notifs::Report Run::report() const {
  notifs::Report report = FinalReport;
  if (writer_) {
    const WriteTally tally = writer_->tally();
    report.CreatedSF = tally.created;
    report.UpdatedSF = tally.updated;
    report.UpdatedElastic = tally.documents;
    report.UnchangedSF = tally.unchanged;
  }
  if (changeLog_) {
    report.SeatsAdded = changeLog_->totals().seatsAdded;
    report.SeatsRemoved = changeLog_->totals().seatsRemoved;
    if (orphansListed_) report.OrphanLicences = changeLog_->totals().orphanLicences;
  }
  report.DeletedDocuments = deletedDocuments_;
  return report;
}

void Run::settleInFlight() {
  pages_.reset();
  if (inFlight_.techdata != nullptr) inFlight_.techdata->stopStarting();
  if (writer_) writer_->settleInFlight();
}

void Run::leaveChanges(bool completed) {
  if (!changeLog_ || !loaded_) return;
  if (auto written = changeLog_->finish(completed); !written) {
    platform::diagnostics().print(written.error());
  }
  changeLog_.reset();
}

RunRecord Run::record(std::string_view fatalLine) const {
  const WriteTally tally = writer_ ? writer_->tally() : WriteTally{};
  const notifs::Report counts = report();
  return RunRecord{.version = versionText(),
                   .start = FinalReport.BeginDate,
                   .end = clock_.now(),
                   .completed = fatalLine.empty(),
                   .fatal = std::string(fatalLine),
                   .endCustomers = customerCount,
                   .subscriptions = subscriptionCount,
                   .created = tally.created,
                   .updated = tally.updated,
                   .refusedUpdates = tally.refusedUpdates,
                   .documents = tally.documents,
                   .seatsAdded = counts.SeatsAdded,
                   .seatsRemoved = counts.SeatsRemoved,
                   .orphanLicences = counts.OrphanLicences,
                   .deletedDocuments = counts.DeletedDocuments,
                   .summaryDelivered = summaryDelivered_,
                   .apiUsage = sfSession ? sfSession->apiUsage() : std::nullopt};
}

void Run::notifyStop(std::string_view fatalLine) {
  notifs::Report stopped = report();
  stopped.EndDate = clock_.now();
  notifs::postFailureNotice(http_, targets_.teams, stopped, fatalLine);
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

// A stop at start-up posts the failure notice too, when the Teams settings allow it on their
// own: the stop may have come before they were read.
void notifyStartupStop(const platform::Instant& started, std::string_view reason) {
  const std::optional<config::Settings> s = teamsSettingsAfterStop();
  if (!s || !s->teamsNotifyFailure) return;
  notifs::Report stopped;
  stopped.AppName = s->appName;
  stopped.BeginDate = started;
  stopped.EndDate = platform::systemClock().now();
  HttpStack http(*s);
  notifs::postFailureNotice(http.client(), teamsTargetFrom(*s), stopped, reason);
}

}  // namespace

void runProgram(const CommandLine& line) {
  const bool dryRun = line.action == Action::DryRun;
  const platform::Instant started = platform::systemClock().now();
  try {
    init(line.envFile);
  } catch (const platform::FatalStop& stop) {
    if (!dryRun) {
      notifyStartupStop(started, stop.reason());
      leaveRecord(RunRecord{.version = versionText(),
                            .start = started,
                            .end = platform::systemClock().now(),
                            .fatal = std::string(withoutLineEnd(stop.reason()))});
    }
    throw;
  }
  const config::Settings& s = config::settings();
  platform::setRunDeadline(started.steady.value_or(std::chrono::steady_clock::now()), s.runTimeout);
  // Taken before the first request and held until the process ends. A dry run writes nothing
  // and may run beside a real one. A run refused because another one is going is skipped, not
  // failed: its own exit status.
  std::optional<RunLock> lock;
  if (!dryRun) {
    LockFailure failure = LockFailure::Unusable;
    platform::Expected<RunLock> acquired = RunLock::acquire(s.lockFile, &failure);
    if (!acquired) {
      console().stop(acquired.error(), failure == LockFailure::Held ? kLockHeldExitStatus : 1);
    }
    lock.emplace(std::move(*acquired));
  }
  HttpStack http(s);
  // Made before the run and ended after it: the pools outlive every request handed to them.
  RequestPools pools(s);
  Run run(
      http.client(), platform::systemClock(), targetsFrom(s),
      runShapeFor(dryRun, s.syncMode == "bulk"),
      Reconciliation{.changesFile = s.changesFile,
                     .prune = s.indexPrune,
                     .pruneMaxPercent = s.indexPruneMaxPercent},
      InFlight{
          .techdata = pools.techdata(), .salesforce = pools.salesforce(), .index = pools.index()});
  run.reportProgressEvery(s.progressSeconds);
  try {
    run.main();
  } catch (const platform::FatalStop& stop) {
    run.settleInFlight();
    run.leaveChanges(false);
    if (!dryRun) {
      run.notifyStop(stop.reason());
      leaveRecord(run.record(withoutLineEnd(stop.reason())));
    }
    throw;
  }
  run.leaveChanges(true);
  if (!dryRun) leaveRecord(run.record(""));
}

}  // namespace seatrelay::app

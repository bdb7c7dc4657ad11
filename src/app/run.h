// The run: the walk over end customers and their subscriptions, each subscription decided once
// and handed to the run's writer, and the closing report.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/change_log.h"
#include "app/command_line.h"
#include "app/run_record.h"
#include "app/subscription_writer.h"
#include "app/targets.h"
#include "notifs/report.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/request_pool.h"
#include "salesforce/licence_index.h"
#include "salesforce/licence_plan.h"
#include "techdata/page_reader.h"
#include "techdata/records.h"
#include "techdata/token.h"

namespace seatrelay::app {

// What the run reports besides its writes: its changes, and the documents whose subscription
// is gone.
struct Reconciliation {
  std::string changesFile;  // CHANGES_FILE; empty: none
  bool prune = false;       // INDEX_PRUNE
  int pruneMaxPercent = 5;  // INDEX_PRUNE_MAX_PERCENT
};

// The requests a run keeps in flight beside its own (HTTP_CONCURRENCY above 1): pages read
// ahead, bulk mode's batches written while the walk goes on. Null: one request at a time.
struct InFlight {
  platform::RequestPool* techdata = nullptr;    // Tech Data's pages
  platform::RequestPool* salesforce = nullptr;  // bulk mode's licence batches
  platform::RequestPool* index = nullptr;       // bulk mode's document batches
};

// One synchronisation run. It owns the run's state; where each service is, and how the run
// writes, are given to it.
class Run {
 public:
  // `http` carries every remote call of the run; `clock` gives its times and signatures;
  // `targets` say where each service is and with which credentials; `shape` says how the
  // licence records are loaded and which writer carries out the plans.
  Run(platform::HttpClient& http, const platform::Clock& clock, Targets targets, RunShape shape,
      Reconciliation reconciliation = {}, InFlight inFlight = {});

  // The walk: report, Salesforce login, token, end customers, licence records, subscriptions,
  // then finishRun(). Returns for a completed run; a fatal line throws platform::FatalStop.
  void main();

  // After a fatal line stopped main(): posts the failure notice with the counts so far, when
  // the Teams target asks for it. Never throws.
  void notifyStop(std::string_view fatalLine);

  // After a fatal line stopped main(): no more page is read ahead, and the writes already handed
  // over are completed. Never throws.
  void settleInFlight();

  // The report with the counts so far.
  notifs::Report report() const;

  // What the run did so far, for RUN_SUMMARY_FILE; `fatalLine` empty for a completed run.
  RunRecord record(std::string_view fatalLine) const;

  // Writes CHANGES_FILE when the run got past the licence load, `completed` or stopped; a
  // failure is one standard-error line. Never throws.
  void leaveChanges(bool completed);

  // PROGRESS_SECONDS: at most once every `interval` of the run's clock, one info line "Progress :
  // E/T end customers, S subscriptions, C created, U updated, D documents", E counting the end
  // customers whose subscriptions the walk has begun; 0 (the default): none.
  void reportProgressEvery(std::chrono::seconds interval) { progressEvery_ = interval; }

 private:
  void collectEndCustomers();
  void walkSubscriptions(const std::string& custID, const std::string& custName);
  // Decides one subscription and hands the plan to the writer.
  void syncSubscription(const std::string& key, techdata::Subscription subscription);
  // Carries out what the writer holds, reconciles, logs the totals and closes the run as the
  // writer does.
  void finishRun();
  // After a walk of every page: the licence records no subscription carried (CHANGES_FILE) and
  // the documents whose subscription is gone (INDEX_PRUNE).
  void reconcile();
  // The progress line, when its interval has passed since the last one (or the run's start).
  void reportProgress();

  platform::HttpClient& http_;
  const platform::Clock& clock_;
  const Targets targets_;
  const RunShape shape_;
  const Reconciliation reconciliation_;
  const InFlight inFlight_;

  // AppName, CountOnExternal and the dates; the write counts come from the writer's tally.
  notifs::Report FinalReport;
  std::optional<salesforce::Session> sfSession;
  techdata::TechdataToken tokenAccess;  // renewed before it expires
  std::optional<techdata::PageReader> pages_;
  std::map<std::string, std::string> endCustomerIDS;
  std::int64_t customerCount = 0;
  std::int64_t subscriptionCount = 0;
  // The loaded licence records, and those the run creates: a key met again after a create
  // updates the record it created.
  salesforce::LicenceIndex sfObjects;
  std::optional<salesforce::LicencePlanner> planner_;
  std::unique_ptr<SubscriptionWriter> writer_;
  std::unique_ptr<ChangeLog> changeLog_;          // CHANGES_FILE
  bool loaded_ = false;                           // past the licence load
  std::optional<std::int64_t> deletedDocuments_;  // INDEX_PRUNE, after a complete walk
  bool orphansListed_ = false;                    // after a complete walk
  bool summaryDelivered_ = false;                 // Teams accepted the summary
  std::chrono::seconds progressEvery_{0};         // PROGRESS_SECONDS; 0: no progress lines
  platform::Instant lastProgress_;                // the last progress line, or the start
  std::int64_t customersBegun_ = 0;               // end customers whose walk has begun
};

// Start-up, the run lock and the run, with the process's own HTTP client and clock. Returns
// normally for a completed run; a fatal line throws platform::FatalStop.
void runProgram(const CommandLine& line);

}  // namespace seatrelay::app

// The run: start-up, the walk over end customers and their subscriptions, the reconciliation
// of each subscription and the closing report.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/bulk_sync.h"
#include "app/command_line.h"
#include "app/run_record.h"
#include "app/targets.h"
#include "notifs/report.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "salesforce/licence_index.h"
#include "techdata/records.h"

namespace seatrelay::app {

// How a run goes. A dry run reads everything a real run reads, writes nothing, and prints what
// the real run would write. Bulk mode sends the same writes in batches (app/bulk_sync.h).
struct RunOptions {
  bool dryRun = false;
  bool bulk = false;
};

// One synchronisation run. It owns the run's state; the settings are read from config.
class Run {
 public:
  // `http` carries every remote call of the run; `clock` gives its times and signatures;
  // `targets` say where each service is and with which credentials.
  Run(platform::HttpClient& http, const platform::Clock& clock, Targets targets,
      RunOptions options = {});

  // The walk: report, Salesforce login, token, end customers, licence records, subscriptions,
  // then finishRun(). Returns for a completed run; a fatal line throws platform::FatalStop.
  void main();

  // Reconciles one subscription: updates or creates its licence record when it is a Microsoft
  // one, writes its document to the search index and counts what it did.
  void syncSubscription(const std::string& key, techdata::Subscription subscription);

  // Logs the totals, sends the summary and logs the closing lines.
  void finishRun();

  // After a fatal line stopped main(): posts the failure notice with the counts so far, when
  // the Teams target asks for it. Never throws.
  void notifyStop(std::string_view fatalLine);

  const notifs::Report& report() const { return FinalReport; }

  // What the run did so far, for RUN_SUMMARY_FILE; `fatalLine` empty for a completed run.
  RunRecord record(std::string_view fatalLine) const;

 private:
  void collectEndCustomers();
  void walkSubscriptions(const std::string& custID, const std::string& custName);
  // The dry run's stand-in for the writes of one subscription: one plan line.
  void planSubscription(const std::string& key, const techdata::Subscription& subscription,
                        const std::optional<salesforce::LicenceView>& sfo);
  void finishDryRun();

  platform::HttpClient& http_;
  const platform::Clock& clock_;
  const Targets targets_;
  const RunOptions options_;

  notifs::Report FinalReport;
  std::optional<salesforce::Session> sfSession;
  std::string tokenAccess;
  std::map<std::string, std::string> endCustomerIDS;
  std::int64_t customerCount = 0;
  std::int64_t subscriptionCount = 0;
  // The loaded licence records, and those the run created: a key met again after a create
  // updates the record it created.
  salesforce::LicenceIndex sfObjects;
  std::int64_t refusedUpdates_ = 0;  // updates Salesforce refused (not in UpdatedSF)
  bool summaryDelivered_ = false;    // Teams accepted the summary
  std::int64_t wouldCreate_ = 0;     // dry run
  std::int64_t wouldUpdate_ = 0;     // dry run
  std::int64_t wouldLeave_ = 0;      // dry run in bulk mode: updates that change nothing
  std::unique_ptr<BulkSync> bulk_;   // bulk mode: the writes held and sent in batches
};

// Start-up, the run lock and the run, with the process's own HTTP client and clock. Returns
// normally for a completed run; a fatal line throws platform::FatalStop.
void runProgram(const CommandLine& line);

}  // namespace seatrelay::app

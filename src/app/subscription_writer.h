// How a run carries out its decisions. The run decides each subscription once
// (salesforce/licence_plan.h) and hands the plan to one writer, chosen where the program starts:
// the direct writer (one request per write), the batching writer (sObject Collections and
// _bulk), or the plan printer (a dry run). Each keeps its own tally and closes the run in its
// own way; the run adds the tally to its report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/targets.h"
#include "notifs/report.h"
#include "platform/http_client.h"
#include "platform/request_pool.h"
#include "salesforce/licence_plan.h"

namespace seatrelay::app {

// What a writer did (or, for the plan printer, would do).
struct WriteTally {
  std::int64_t created = 0;         // licence records created
  std::int64_t updated = 0;         // updates Salesforce accepted
  std::int64_t refusedUpdates = 0;  // updates Salesforce refused
  std::int64_t documents = 0;       // documents written
  // Set by a writer that leaves alone the records an update would not change: how many.
  std::optional<std::int64_t> unchanged;
};

class SubscriptionWriter {
 public:
  virtual ~SubscriptionWriter() = default;

  // Called before `key` is decided: carries out every write held for that key, so that the
  // decision sees its outcome. Nothing to do for a writer that holds nothing.
  virtual void settle(const std::string& /*key*/) {}

  // Carries out `plan`, or holds it to carry it out later. A refused create, or a document the
  // index does not take, stops the run.
  virtual void write(salesforce::LicencePlan plan) = 0;

  // After the walk: carries out every write still held.
  virtual void flush() {}

  // After a stop: waits for the writes already under way. Never throws.
  virtual void settleInFlight() {}

  // Deletes the documents named by `ids` (their subscriptions are gone) and returns the ids the
  // index deleted; a refused delete is an error line and stops nothing. The plan printer
  // deletes none and returns them all, as those a run would delete.
  virtual std::vector<std::string> deleteDocuments(const std::vector<std::string>& ids) = 0;

  // What the writer did so far.
  virtual WriteTally tally() const = 0;

  // The end of a run that walked everything, after the walk's totals were logged: `report`
  // holds the final counts and both dates. A writer that wrote posts the summary and logs the
  // closing lines; the plan printer prints the plan's totals. True when a summary was accepted.
  virtual bool close(const notifs::Report& report) = 0;
};

// What a writer is made with, once the run has signed in and loaded the licence records.
struct WriterContext {
  platform::HttpClient& http;
  salesforce::Session& session;
  salesforce::LicencePlanner& planner;
  const Targets& targets;
  // Where bulk mode's batches may go while the walk goes on; null: one at a time.
  platform::RequestPool* salesforcePool = nullptr;
  platform::RequestPool* indexPool = nullptr;
};

using WriterFactory = std::function<std::unique_ptr<SubscriptionWriter>(const WriterContext&)>;

// The shape of a run: whether it compares the records' fields with what it would send (loading
// them with the licence records), and which writer carries out its plans.
struct RunShape {
  bool compareFields = false;
  WriterFactory writer;
};

// The shape the command line and the settings ask for: one write at a time (single mode), in
// batches (bulk mode, which compares fields), or a dry run printing the plan of either.
RunShape runShapeFor(bool dryRun, bool bulk);

// The closing of a run that wrote: the summary posted to `teams` (or the line saying it is
// switched off), then the count lines, the Salesforce API usage line (when `apiUsage` is known)
// and the closing line. True when the webhook accepted the summary.
bool closeWrittenRun(platform::HttpClient& http, const notifs::TeamsTarget& teams,
                     const notifs::Report& report,
                     const std::optional<salesforce::api::ApiUsage>& apiUsage = std::nullopt);

}  // namespace seatrelay::app

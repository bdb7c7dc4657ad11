// What each run leaves behind for the people who schedule it: RUN_SUMMARY_FILE, replaced
// atomically at the end of every run, completed or stopped, as a JSON object, or, for a path
// ending in ".prom", in the Prometheus text format of node_exporter's textfile collector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/expected.h"
#include "salesforce/api/limit_info.h"

namespace seatrelay::app {

struct RunRecord {
  std::string version;  // the program's version and commit
  platform::Instant start;
  platform::Instant end;
  bool completed = false;  // false: a fatal line stopped the run
  std::string fatal;       // the fatal line's text when stopped
  std::int64_t endCustomers = 0;
  std::int64_t subscriptions = 0;
  std::int64_t created = 0;
  std::int64_t updated = 0;
  std::int64_t refusedUpdates = 0;
  std::int64_t documents = 0;
  // With CHANGES_FILE: the seats added and removed; after a complete walk, the licence records
  // whose subscription is gone.
  std::optional<std::int64_t> seatsAdded{};
  std::optional<std::int64_t> seatsRemoved{};
  std::optional<std::int64_t> orphanLicences{};
  // With INDEX_PRUNE, after a complete walk: the documents deleted.
  std::optional<std::int64_t> deletedDocuments{};
  // The webhook accepted the summary: a connector answered "1", a Workflows trigger 202
  // ("accepted": the flow posts the card later, and may still fail).
  bool summaryDelivered = false;
  // The org's daily API allocation as the run's last Salesforce answer reported it; absent when
  // no answer did.
  std::optional<salesforce::api::ApiUsage> apiUsage{};
};

// {"version":..,"start":..,"end":..,"duration_seconds":..,"status":"completed"|"stopped",
//  "fatal":..,"counts":{"end_customers":..,"subscriptions":..,"created":..,"updated":..,
//  "refused_updates":..,"documents":.. and, when counted, "seats_added", "seats_removed",
//  "orphan_licences", "deleted_documents"},"summary_delivered":..}, then "api_used" and
//  "api_max" when the API usage is known; times in RFC 3339, one line.
std::string runRecordJson(const RunRecord& record);

// The same values as Prometheus gauges (seatrelay_last_run_*, and seatrelay_salesforce_api_used
// and _max when the API usage is known), with
// seatrelay_last_run_timestamp_seconds and seatrelay_last_success_timestamp_seconds: the end of
// this run when it completed, else `previousSuccess` (absent when no run has succeeded yet).
std::string runRecordProm(const RunRecord& record, std::optional<double> previousSuccess);

// seatrelay_last_success_timestamp_seconds of a file written by runRecordProm; nullopt when the
// text holds none.
std::optional<double> lastSuccessOf(std::string_view promText);

// Writes the record to `path` in the form its name asks for: into a temporary file of the same
// directory, then renamed over `path`, so that a reader sees the old file or the new one whole.
platform::Expected<bool> writeRunRecord(const std::string& path, const RunRecord& record);

}  // namespace seatrelay::app

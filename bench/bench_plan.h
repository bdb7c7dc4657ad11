// The generated data sets of the whole-run benchmark and what the program is given to run over
// one: a sandbox scenario (Tech Data pages made up from their index, the licence records that
// Salesforce holds at the start) with the counts a run over it must reach, and the program's
// environment. Every part of run_bench builds its runs from these.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "scenario.h"

namespace seatrelay::bench {

inline constexpr std::int64_t kCustomersPerPage = 10;
inline constexpr std::int64_t kSubscriptionsPerPage = 50;
// Salesforce's default number of records per query answer.
inline constexpr std::int64_t kSalesforceQueryBatch = 2000;
inline constexpr std::string_view kDataPath = "/services/data/v51.0/";
// The sandbox closes a kept-alive connection after this many requests (kKeepAliveRequests in
// sandbox/server.cc); a client that keeps its one connection opens the next one only then.
inline constexpr std::int64_t kSandboxKeepAliveRequests = 1000000;
inline constexpr double kBytesPerMiB = 1024.0 * 1024.0;
inline constexpr std::int64_t kBytesPerKiB = 1024;

struct RunSize {
  const char* label;
  std::int64_t customers;
  std::int64_t subscriptionsPerCustomer;
  double microsoftShare;
};

// How the data set is served, and which licence records Salesforce holds at the start.
struct PlanShape {
  std::int64_t subscriptionsPerPage = kSubscriptionsPerPage;
  std::int64_t queryBatchSize = kSalesforceQueryBatch;
  // A licence record for every Microsoft key when set; for every second one otherwise.
  bool everyMicrosoftKey = false;
  // Licence records held in all, the ones for keys Tech Data does not list filling up to it;
  // 0 adds none.
  std::int64_t licenceRecordsInAll = 0;
};

// A generated data set and what a run over it must send.
struct Plan {
  sandbox::Scenario scenario;
  PlanShape shape;
  std::int64_t subscriptions = 0;
  std::int64_t microsoft = 0;       // every Microsoft key ends the run in the licence list
  std::int64_t licenceRecords = 0;  // held by Salesforce at the start
  std::int64_t listedRecords = 0;   // of them, for a key that Tech Data lists
};

// The data set `size` served as `shape` says, with the whole request log kept.
Plan makePlan(const RunSize& size, const PlanShape& shape);

// The complete environment of a run against the sandbox at `url`, in `syncMode` ("single" or
// "bulk").
std::map<std::string, std::string> programEnvironment(const sandbox::Scenario& scenario,
                                                      const std::string& url,
                                                      std::string_view syncMode);

inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

inline double mib(std::int64_t bytes) { return static_cast<double>(bytes) / kBytesPerMiB; }

}  // namespace seatrelay::bench

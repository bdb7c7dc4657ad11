// Requests in flight side by side, measured where they matter: every answer 50 ms late, as the
// real services' round trips are. A run with 1 waits for each answer in turn; with 8, the pages
// of the next end customers and the document batches go while the run works.
#include "concurrency_runs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "program_run.h"
#include "sandbox_state.h"

namespace seatrelay::bench {
namespace {

constexpr RunSize kBulkSize = {"100k subscriptions", 2000, 50, 0.75};
// Single mode writes each subscription one request at a time, 50 ms each: a smaller set.
constexpr RunSize kSingleSize = {"1,000 subscriptions", 20, 50, 0.75};
constexpr std::chrono::milliseconds kLatency{50};
constexpr int kConcurrency = 8;
constexpr double kMostBulkSeconds = 30;
constexpr double kMostCpuFactor = 1.2;
constexpr double kMostReadPhaseShare = 0.25;
constexpr std::int64_t kBaseBytes = 16'000'000;
constexpr std::int64_t kBytesPerLicenceRecord = 250;
constexpr std::int64_t kBytesPerRequestInFlight = 1'000'000;
// In flight at once: up to the limit to each of the three services (the pages asked for
// ahead, the licence batches, the document batches).
constexpr std::int64_t kRequestsInFlight = 3 * kConcurrency;
constexpr std::chrono::seconds kLongRun{20 * 60};
constexpr std::size_t kDifferencesShown = 10;

// The most connections one service had in use at once: Tech Data's pages, Salesforce's REST
// calls, the index's writes, each told by the request's target. A connection is in use from its
// first request to its last (an idle worker's connection that the server closed and the worker
// opened again counts once at a time, as the server saw it).
std::int64_t mostConnectionsPerService(const sandbox::Sandbox& box) {
  struct Span {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
  };
  std::map<std::string, std::map<std::uint64_t, Span>> spans;
  for (const sandbox::LoggedRequest& request : box.requests().entries()) {
    const std::string& target = request.target;
    std::string service;
    if (target.starts_with("/order/") || target.starts_with("/endCustomer/")) {
      service = "techdata";
    } else if (target.starts_with("/services/data/")) {
      service = "salesforce";
    } else if (target.starts_with("/techdata-subs") || target.starts_with("/_bulk")) {
      service = "index";
    } else {
      continue;  // sign-ins and the token: the run's own connection
    }
    auto [span, added] =
        spans[service].try_emplace(request.connection, Span{request.sequence, request.sequence});
    if (!added) span->second.last = request.sequence;
  }
  std::int64_t most = 0;
  for (const auto& [service, byConnection] : spans) {
    std::vector<std::pair<std::uint64_t, int>> edges;  // +1 at a first request, -1 after a last
    for (const auto& [connection, span] : byConnection) {
      edges.emplace_back(span.first, 1);
      edges.emplace_back(span.last + 1, -1);
    }
    std::sort(edges.begin(), edges.end());
    std::int64_t open = 0;
    for (const auto& [at, change] : edges) {
      open += change;
      most = std::max(most, open);
    }
  }
  return most;
}

struct Measured {
  ProgramRun run;
  SandboxState state;
  std::int64_t connections = 0;
  std::int64_t licenceRecords = 0;
};

Measured measure(const Plan& plan, const std::string& program, RunOptions options,
                 const char* label) {
  sandbox::Sandbox box(plan.scenario);
  Measured m;
  if (auto port = box.start(); !port) {
    std::fprintf(stderr, "run_bench: the sandbox cannot start: %s\n", port.error().c_str());
    return m;
  }
  options.timeout = kLongRun;
  m.run = runProgram(box, plan, program, options);
  m.state = captureState(box);
  m.connections = mostConnectionsPerService(box);
  m.licenceRecords = static_cast<std::int64_t>(box.salesforce().records().size());
  box.stop();
  std::printf(
      "  %-28s wall %6.1f s, CPU %5.2f s, peak RSS %6.1f MiB, %lld requests, at most %lld "
      "connections to a service\n",
      label, m.run.child.wallTime.count(), m.run.child.cpuTime.count(),
      mib(m.run.child.peakRssKiB * kBytesPerKiB), static_cast<long long>(m.run.requests),
      static_cast<long long>(m.connections));
  if (m.run.child.exitStatus != 0) std::printf("  output:\n%s\n", m.run.child.output.c_str());
  std::fflush(stdout);
  return m;
}

std::int64_t differing(const Measured& one, const Measured& several) {
  const std::vector<std::string> differences =
      stateDifferences(one.state, several.state, kDifferencesShown);
  for (const std::string& line : differences) std::printf("    %s\n", line.c_str());
  return static_cast<std::int64_t>(differences.size());
}

}  // namespace

bool runConcurrencyChecks(const std::string& program, std::vector<SummaryRow>& summary) {
  printSection("concurrency: HTTP_CONCURRENCY=1 and 8, every answer 50 ms late");
  const std::map<std::string, std::string> eight = {
      {"HTTP_CONCURRENCY", std::to_string(kConcurrency)}};

  Plan bulk = makePlan(kBulkSize, PlanShape{});
  bulk.scenario.latency = kLatency;
  std::printf("bulk mode, %lld subscriptions\n", static_cast<long long>(bulk.subscriptions));
  const Measured bulkOne = measure(bulk, program, RunOptions{.syncMode = "bulk"}, "with 1");
  const Measured bulkEight =
      measure(bulk, program, RunOptions{.syncMode = "bulk", .settings = eight}, "with 8");
  const std::vector<Check> bulkChecks = {
      exact("exit status with 1", 0, bulkOne.run.child.exitStatus),
      exact("exit status with 8", 0, bulkEight.run.child.exitStatus),
      atMost("wall time with 8, s", kMostBulkSeconds, bulkEight.run.child.wallTime.count()),
      exact("records and documents differing from the run with 1", 0,
            differing(bulkOne, bulkEight)),
      atMost("connections to a service", kConcurrency, static_cast<double>(bulkEight.connections)),
      atMost("CPU time with 8 / with 1", kMostCpuFactor,
             bulkEight.run.child.cpuTime.count() / bulkOne.run.child.cpuTime.count()),
      atMost("peak RSS, MiB: 16 MB + 250 B per licence record + 1 MB per request in flight",
             mib(kBaseBytes + kBytesPerLicenceRecord * bulkEight.licenceRecords +
                 kBytesPerRequestInFlight * kRequestsInFlight),
             mib(bulkEight.run.child.peakRssKiB * kBytesPerKiB)),
  };
  printChecks(bulkChecks);
  summary.push_back(summaryRow("concurrency", "bulk, 1 in flight", bulk.subscriptions,
                               bulkOne.run.requests, bulkOne.run.counts.salesforce,
                               bulkOne.run.child, bulkOne.run.child.exitStatus == 0));
  summary.push_back(summaryRow("concurrency", "bulk, 8 in flight", bulk.subscriptions,
                               bulkEight.run.requests, bulkEight.run.counts.salesforce,
                               bulkEight.run.child, allPass(bulkChecks)));

  // Single mode's read phase: a dry run reads every page and the licence records, and writes
  // nothing.
  std::printf("\nsingle mode's read phase (a dry run), %lld subscriptions\n",
              static_cast<long long>(bulk.subscriptions));
  const Measured readOne =
      measure(bulk, program, RunOptions{.arguments = {"--dry-run"}}, "read phase with 1");
  const Measured readEight =
      measure(bulk, program, RunOptions{.settings = eight, .arguments = {"--dry-run"}},
              "read phase with 8");

  Plan single = makePlan(kSingleSize, PlanShape{});
  single.scenario.latency = kLatency;
  std::printf("\nsingle mode, %lld subscriptions\n", static_cast<long long>(single.subscriptions));
  const Measured singleOne = measure(single, program, RunOptions{}, "with 1");
  const Measured singleEight = measure(single, program, RunOptions{.settings = eight}, "with 8");
  const std::vector<Check> singleChecks = {
      exact("dry-run exit status with 8", 0, readEight.run.child.exitStatus),
      atMost("read phase with 8 / with 1", kMostReadPhaseShare,
             readEight.run.child.wallTime.count() / readOne.run.child.wallTime.count()),
      exact("exit status with 8", 0, singleEight.run.child.exitStatus),
      exact("records and documents differing from the run with 1", 0,
            differing(singleOne, singleEight)),
  };
  printChecks(singleChecks);
  summary.push_back(summaryRow("concurrency", "single, 8 in flight", single.subscriptions,
                               singleEight.run.requests, singleEight.run.counts.salesforce,
                               singleEight.run.child, allPass(singleChecks)));
  return allPass(bulkChecks) && allPass(singleChecks);
}

}  // namespace seatrelay::bench

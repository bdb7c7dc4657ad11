// Single mode's request sequence, counted exactly. Every request-count rule of a run is checked
// from the sandbox's whole request log, and the growth of the program's peak resident memory
// over the smallest run must stay within what the licence list alone explains.
#include "count_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "program_run.h"

namespace seatrelay::bench {
namespace {

// Below Salesforce's default of 2000, so that every run with licence records follows
// nextRecordsUrl.
constexpr std::int64_t kQueryBatchSize = 500;

// What one licence record may add to the program's memory. A loaded record is about 1.1 KiB:
// the record (56 B slot, object name), its field vector (5 members of 72 B, capacity 8), the
// heap texts of Id, Compte__c and the attributes' type and url, the attributes object, and its
// hash index node and bucket; a created one is about half that. The rest covers the record
// vector's capacity doubling. Measured here: 700-850 B per record.
constexpr std::int64_t kBytesPerLicenceRecord = 1536;
// Growth no data set size explains: the allocator's fragmentation and trimming, which move the
// peak by about a MiB from one run to the next.
constexpr std::int64_t kFixedSlackBytes = 2 * 1024 * 1024;
// Keeps the rates of a run that did not start finite.
constexpr double kShortestWallTime = 1e-3;

// The first run is the memory baseline of the others.
constexpr RunSize kRuns[] = {
    {"small", 20, 100, 0.75},
    {"big", 200, 100, 0.75},
    // Ten times the subscriptions of the small run and no licence record at all: memory must
    // not grow.
    {"big-other", 200, 100, 0.0},
};

struct Outcome {
  RunSize size;
  Plan plan;
  ProgramRun run;
  std::vector<Check> checks;
};

std::vector<Check> checksFor(const Outcome& o, const sandbox::Sandbox& box) {
  const Plan& plan = o.plan;
  const RequestCounts& n = o.run.counts;
  const std::int64_t creates = plan.microsoft - plan.licenceRecords;
  const std::int64_t connections = ceilDiv(o.run.requests, kSandboxKeepAliveRequests);
  const auto count = [](std::uint64_t value) { return static_cast<std::int64_t>(value); };
  return {
      exact("exit status", 0, o.run.child.exitStatus),
      exact("Tech Data token requests", 1, n.token),
      exact("Salesforce SOAP logins", 1, n.login),
      // An empty answer is one batch too.
      exact("licence query requests = ceil(records/batch)",
            std::max<std::int64_t>(1, ceilDiv(plan.licenceRecords, kQueryBatchSize)), n.queries),
      exact("end-customer page requests", ceilDiv(o.size.customers, kCustomersPerPage),
            n.customerPages),
      exact("subscription page requests",
            o.size.customers * ceilDiv(o.size.subscriptionsPerCustomer, kSubscriptionsPerPage),
            n.subscriptionPages),
      exact("updates (PATCH) = subs with a licence record", plan.licenceRecords, n.updates),
      exact("creates (POST) = Microsoft subs without one", creates, n.creates),
      exact("read-backs (GET) = creates", creates, n.readBacks),
      exact("index writes (PUT) = subscriptions", plan.subscriptions, n.indexWrites),
      exact("distinct documents written", plan.subscriptions, n.distinctDocuments),
      exact("sObject Collections requests", 0,
            n.collectionCreates + n.collectionUpdates + n.collectionReads),
      exact("_bulk requests", 0, n.indexBulks),
      exact("Teams summaries", 1, n.teams),
      exact("other requests", 0, n.other),
      exact("connections = ceil(requests / sandbox limit)", connections,
            count(box.requests().connectionCount())),
      exact("connections accepted", connections, count(box.connectionsAccepted())),
      exact("connections left before the sandbox's limit", 0, n.connectionsLeftEarly),
  };
}

Outcome runOnce(const RunSize& size, const std::string& program) {
  Outcome outcome{size, makePlan(size, PlanShape{.queryBatchSize = kQueryBatchSize}), {}, {}};
  sandbox::Sandbox box(outcome.plan.scenario);
  if (auto port = box.start(); !port) {
    std::fprintf(stderr, "run_bench: the sandbox cannot start: %s\n", port.error().c_str());
    outcome.checks.push_back(exact("sandbox started", 1, 0));
    return outcome;
  }
  outcome.run = runProgram(box, outcome.plan, program, RunOptions{});
  box.stop();
  outcome.checks = checksFor(outcome, box);
  return outcome;
}

void printRun(const Outcome& o) {
  std::printf(
      "\n%s: %lld customers x %lld subscriptions = %lld (%lld Microsoft, %lld licence "
      "records, query batch %lld)\n",
      o.size.label, static_cast<long long>(o.size.customers),
      static_cast<long long>(o.size.subscriptionsPerCustomer),
      static_cast<long long>(o.plan.subscriptions), static_cast<long long>(o.plan.microsoft),
      static_cast<long long>(o.plan.licenceRecords), static_cast<long long>(kQueryBatchSize));
  printChecks(o.checks);
  if (o.run.child.exitStatus != 0) {
    std::printf("  program output:\n%s\n", o.run.child.output.c_str());
  }
}

void printTable(const std::vector<Outcome>& outcomes) {
  std::printf("\n%-9s %6s %7s %8s %10s %7s %9s %9s %8s %7s\n", "run", "subs", "wall s", "requests",
              "requests/s", "subs/s", "program s", "sandbox s", "peak MiB", "checks");
  for (const Outcome& o : outcomes) {
    const double seconds = std::max(o.run.child.wallTime.count(), kShortestWallTime);
    std::printf("%-9s %6lld %7.2f %8lld %10.0f %7.0f %9.2f %9.2f %8.1f %7s\n", o.size.label,
                static_cast<long long>(o.plan.subscriptions), seconds,
                static_cast<long long>(o.run.requests),
                static_cast<double>(o.run.requests) / seconds,
                static_cast<double>(o.plan.subscriptions) / seconds, o.run.child.cpuTime.count(),
                o.run.sandboxCpuTime.count(), mib(o.run.child.peakRssKiB * kBytesPerKiB),
                allPass(o.checks) ? "PASS" : "FAIL");
  }
  std::printf(
      "(program s / sandbox s: CPU time of the program, and of this process's sandbox, "
      "during the run)\n");
}

// Only the licence list (every Microsoft key of the run) and the end-customer map (a few hundred
// short entries) are held for the whole walk, so only more licence records may raise the peak.
bool checkMemory(const Outcome& base, const Outcome& o) {
  const std::int64_t growth = (o.run.child.peakRssKiB - base.run.child.peakRssKiB) * kBytesPerKiB;
  const std::int64_t moreLicences = o.plan.microsoft - base.plan.microsoft;
  const std::int64_t moreSubscriptions = o.plan.subscriptions - base.plan.subscriptions;
  const std::int64_t bound =
      std::max<std::int64_t>(0, moreLicences) * kBytesPerLicenceRecord + kFixedSlackBytes;
  const bool pass = growth <= bound;
  std::printf(
      "  %s  %-9s %+7.2f MiB for %+6lld licence records, %+6lld subscriptions "
      "(bound %.2f MiB)",
      pass ? "PASS" : "FAIL", o.size.label, mib(growth), static_cast<long long>(moreLicences),
      static_cast<long long>(moreSubscriptions), mib(bound));
  if (moreLicences > 0) {
    std::printf(": %.0f B per licence record", static_cast<double>(growth) / moreLicences);
  }
  std::printf("\n");
  return pass;
}

}  // namespace

bool runCountChecks(const std::string& program, std::vector<SummaryRow>& summary) {
  printSection("counts: single mode's requests, counted exactly");
  std::vector<Outcome> outcomes;
  for (const RunSize& size : kRuns) {
    outcomes.push_back(runOnce(size, program));
    printRun(outcomes.back());
  }
  printTable(outcomes);
  bool pass = std::all_of(outcomes.begin(), outcomes.end(),
                          [](const Outcome& o) { return allPass(o.checks); });
  std::printf("\npeak memory against the %s run (%lld B per more licence record + %.0f MiB):\n",
              outcomes.front().size.label, static_cast<long long>(kBytesPerLicenceRecord),
              mib(kFixedSlackBytes));
  for (std::size_t i = 1; i < outcomes.size(); ++i) {
    pass = checkMemory(outcomes.front(), outcomes[i]) && pass;
  }
  for (const Outcome& o : outcomes) {
    summary.push_back(summaryRow("counts", o.size.label, o.plan.subscriptions, o.run.requests,
                                 o.run.counts.salesforce, o.run.child, allPass(o.checks)));
  }
  std::fflush(stdout);
  return pass;
}

}  // namespace seatrelay::bench

// Both modes against services that take time to answer. Each request is a round trip to the
// real services, so what bulk mode saves is requests: on a large data set, with every answer
// delayed as a network would, single and bulk mode each run once over fresh data and once
// more over what they wrote, and bulk mode a third time after some records were edited in
// Salesforce. Bulk mode must send few requests, no licence write when nothing changed, one
// update batch per 200 changed records, and leave exactly what single mode leaves.
#include "latency_runs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "program_run.h"
#include "sandbox_state.h"

namespace seatrelay::bench {
namespace {

// 50,000 subscriptions; Salesforce holds a record for every second Microsoft key.
constexpr RunSize kBenchSize = {"bench", 500, 100, 0.75};
// What each answer waits, standing in for the network between the program and the services.
constexpr std::chrono::milliseconds kLatency{5};
// Single mode's first run sends about 107,000 requests, each waiting kLatency.
constexpr std::chrono::seconds kLatencyRunTimeout{45 * 60};
constexpr std::chrono::seconds kProgressEvery{30};
// Licence records edited in Salesforce before bulk mode's third run.
constexpr std::int64_t kChangedRecords = 450;
// Records in one sObject Collections write.
constexpr std::int64_t kCollectionRecords = 200;
constexpr double kMaxBulkRequestsPerSubscription = 0.05;
// Requests a run makes to Salesforce besides the query's batches: the sign-in, and one more
// for a last partial batch.
constexpr double kSalesforceCallsBesidesQuery = 2;
constexpr std::size_t kDifferencesShown = 10;

struct LatencyRun {
  std::string label;
  std::int64_t licenceRecordsBefore = 0;  // held by Salesforce when the run started
  ProgramRun run;
};

double perSubscription(std::int64_t requests, const Plan& plan) {
  return static_cast<double>(requests) / static_cast<double>(plan.subscriptions);
}

LatencyRun runStep(sandbox::Sandbox& box, const Plan& plan, const std::string& program,
                   std::string_view mode, std::string label) {
  LatencyRun step{
      std::move(label), static_cast<std::int64_t>(box.salesforce().records().size()), {}};
  std::printf("\n%s: %s mode, %lld licence records held, every answer %lld ms late\n",
              step.label.c_str(), std::string(mode).c_str(),
              static_cast<long long>(step.licenceRecordsBefore),
              static_cast<long long>(kLatency.count()));
  std::fflush(stdout);
  step.run = runProgram(box, plan, program, RunOptions{mode, kLatencyRunTimeout, kProgressEvery});
  const ProgramRun& r = step.run;
  const RequestCounts& n = r.counts;
  std::printf(
      "  requests %lld (%.4f per subscription), Salesforce calls %lld, wall %.1f s, program "
      "CPU %.2f s, peak RSS %.1f MiB, sandbox CPU %.1f s\n",
      static_cast<long long>(r.requests), perSubscription(r.requests, plan),
      static_cast<long long>(n.salesforce), r.child.wallTime.count(), r.child.cpuTime.count(),
      mib(r.child.peakRssKiB * kBytesPerKiB), r.sandboxCpuTime.count());
  std::printf(
      "  sent: %lld login, %lld query, %lld PATCH, %lld POST, %lld GET sObject; collections "
      "%lld create (%lld records), %lld update (%lld records), %lld retrieve; %lld _bulk (%lld "
      "documents), %lld PUT; %lld other\n",
      static_cast<long long>(n.login), static_cast<long long>(n.queries),
      static_cast<long long>(n.updates), static_cast<long long>(n.creates),
      static_cast<long long>(n.readBacks), static_cast<long long>(n.collectionCreates),
      static_cast<long long>(n.recordsCreated), static_cast<long long>(n.collectionUpdates),
      static_cast<long long>(n.recordsUpdated), static_cast<long long>(n.collectionReads),
      static_cast<long long>(n.indexBulks), static_cast<long long>(n.bulkDocuments),
      static_cast<long long>(n.indexWrites), static_cast<long long>(n.other));
  if (r.child.exitStatus != 0) std::printf("  program output:\n%s\n", r.child.output.c_str());
  return step;
}

// The most Salesforce calls a run may make: the sign-in, the query's batches, and `writes`.
double salesforceBound(const LatencyRun& step, std::int64_t writes) {
  return kSalesforceCallsBesidesQuery +
         static_cast<double>(step.licenceRecordsBefore) / kSalesforceQueryBatch +
         static_cast<double>(writes);
}

void addRow(std::vector<SummaryRow>& summary, const Plan& plan, const LatencyRun& step,
            std::string_view mode, bool pass) {
  summary.push_back(summaryRow("latency", std::string(mode) + " " + step.label, plan.subscriptions,
                               step.run.requests, step.run.counts.salesforce, step.run.child,
                               pass));
}

bool start(sandbox::Sandbox& box) {
  if (auto port = box.start(); !port) {
    std::fprintf(stderr, "run_bench: the sandbox cannot start: %s\n", port.error().c_str());
    return false;
  }
  return true;
}

// The checks of one run: printed, its summary row added, kept with the others of the part.
struct PartChecks {
  const Plan& plan;
  std::vector<SummaryRow>& summary;
  std::vector<Check> all;

  void add(const LatencyRun& step, std::string_view mode, const std::vector<Check>& checks) {
    printChecks(checks);
    addRow(summary, plan, step, mode, allPass(checks));
    all.insert(all.end(), checks.begin(), checks.end());
  }
};

// Bulk mode's three runs on one sandbox; `state` gets what the first run left.
bool bulkRuns(const Plan& plan, const std::string& program, PartChecks& part, SandboxState& state) {
  sandbox::Sandbox box(plan.scenario);
  if (!start(box)) return false;
  const LatencyRun first = runStep(box, plan, program, "bulk", "first run");
  state = captureState(box);
  part.add(first, "bulk",
           {exact("exit status", 0, first.run.child.exitStatus),
            atMost("requests per subscription", kMaxBulkRequestsPerSubscription,
                   perSubscription(first.run.requests, plan)),
            exact("documents in _bulk requests = subscriptions", plan.subscriptions,
                  first.run.counts.bulkDocuments)});

  const LatencyRun second = runStep(box, plan, program, "bulk", "second run");
  part.add(second, "bulk",
           {exact("exit status", 0, second.run.child.exitStatus),
            atMost("Salesforce calls <= 2 + records/2000", salesforceBound(second, 0),
                   static_cast<double>(second.run.counts.salesforce)),
            exact("licence writes", 0, second.run.counts.licenceWrites())});

  std::printf("\nchanging Quantit__c of %lld licence records in Salesforce\n",
              static_cast<long long>(kChangedRecords));
  const std::int64_t lost = changeQuantities(box, kChangedRecords);
  const LatencyRun third = runStep(box, plan, program, "bulk", "third run");
  const std::int64_t updateBatches = static_cast<std::int64_t>(
      std::ceil(static_cast<double>(kChangedRecords) / kCollectionRecords));
  part.add(
      third, "bulk",
      {exact("records whose Id or Name the change lost", 0, lost),
       exact("exit status", 0, third.run.child.exitStatus),
       atMost("Salesforce calls <= 2 + records/2000 + ceil(k/200)",
              salesforceBound(third, updateBatches),
              static_cast<double>(third.run.counts.salesforce)),
       exact("records updated = records changed", kChangedRecords, third.run.counts.recordsUpdated),
       exact("creates", 0, third.run.counts.creates + third.run.counts.collectionCreates)});
  box.stop();
  return true;
}

// Single mode's two runs on a sandbox of their own; the first must leave `bulkState`.
bool singleRuns(const Plan& plan, const std::string& program, PartChecks& part,
                const SandboxState& bulkState) {
  sandbox::Sandbox box(plan.scenario);
  if (!start(box)) return false;
  const LatencyRun first = runStep(box, plan, program, "single", "first run");
  const std::vector<std::string> differences =
      stateDifferences(captureState(box), bulkState, kDifferencesShown);
  part.add(first, "single",
           {exact("exit status", 0, first.run.child.exitStatus),
            exact("records and documents differing from bulk mode's first run", 0,
                  static_cast<std::int64_t>(differences.size()))});
  for (const std::string& line : differences) std::printf("    %s\n", line.c_str());

  const LatencyRun second = runStep(box, plan, program, "single", "second run");
  part.add(second, "single", {exact("exit status", 0, second.run.child.exitStatus)});
  box.stop();
  return true;
}

}  // namespace

bool runLatencyChecks(const std::string& program, std::vector<SummaryRow>& summary) {
  printSection("latency: single and bulk mode, every answer 5 ms late");
  Plan plan = makePlan(kBenchSize, PlanShape{});
  plan.scenario.latency = kLatency;
  std::printf(
      "%lld customers x %lld subscriptions = %lld (%lld Microsoft, %lld licence records), "
      "%lld customers and %lld subscriptions a page, query batch %lld\n",
      static_cast<long long>(kBenchSize.customers),
      static_cast<long long>(kBenchSize.subscriptionsPerCustomer),
      static_cast<long long>(plan.subscriptions), static_cast<long long>(plan.microsoft),
      static_cast<long long>(plan.licenceRecords), static_cast<long long>(kCustomersPerPage),
      static_cast<long long>(plan.shape.subscriptionsPerPage),
      static_cast<long long>(plan.shape.queryBatchSize));
  // Bulk mode first: its runs are short. Single mode's first run, on a fresh sandbox of the
  // same data set, must leave what bulk mode's left.
  PartChecks part{plan, summary, {}};
  SandboxState bulkState;
  if (!bulkRuns(plan, program, part, bulkState)) return false;
  if (!singleRuns(plan, program, part, bulkState)) return false;
  return allPass(part.all);
}

}  // namespace seatrelay::bench

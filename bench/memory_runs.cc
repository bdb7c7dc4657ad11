// The program's peak memory against the size of the org. The licence list is the one thing a
// run holds that grows with the data: Salesforce here holds 10,000 to 100,000 licence records,
// most for keys Tech Data does not list, while the walk stays at 10,000 subscriptions, so that
// the peak is the list's. Its bound is a fixed base and 250 bytes per record. The same list
// with five times the subscriptions, or ten times as many subscriptions a page, must leave the
// peak where it was: the walk holds one page at a time, whatever its size, and nothing per
// subscription.
#include "memory_runs.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "program_run.h"

namespace seatrelay::bench {
namespace {

// What a run may hold besides the licence list: the program, libcurl and its TLS library, the
// end-customer map, one page and its decoded subscriptions.
constexpr std::int64_t kBaseBytes = 16'000'000;  // 16 MB
constexpr std::int64_t kBytesPerLicenceRecord = 250;
// The allocator's fragmentation and trimming, which move the peak by about a MiB from one run
// to the next.
constexpr std::int64_t kFixedSlackBytes = 2 * 1024 * 1024;
// Largest licence list measured; Salesforce's query answers it in 50 batches.
constexpr std::int64_t kLargestOrg = 100000;

struct MemoryRun {
  const char* label;
  RunSize size;
  std::int64_t licenceRecords;
  std::int64_t subscriptionsPerPage;
  std::string_view mode = "single";
};

// 7,500 Microsoft keys in every walk, each with its record: the licence list is exactly
// `licenceRecords` at the end of every run.
constexpr RunSize kWalk = {"walk", 100, 100, 0.75};
constexpr RunSize kLongWalk = {"long walk", 500, 100, 0.15};
constexpr MemoryRun kOrgRuns[] = {
    {"10k subs, 10k records", kWalk, 10000, kSubscriptionsPerPage},
    {"10k subs, 50k records", kWalk, 50000, kSubscriptionsPerPage},
    {"10k subs, 100k records", kWalk, kLargestOrg, kSubscriptionsPerPage},
};
// Bulk mode holds more per record (what its comparison needs) and a batch of writes.
constexpr MemoryRun kBulkRuns[] = {
    {"bulk, 10k subs, 10k records", kWalk, 10000, kSubscriptionsPerPage, "bulk"},
    {"bulk, 10k subs, 100k records", kWalk, kLargestOrg, kSubscriptionsPerPage, "bulk"},
};
// Compared with the second org run (kReferenceRun), the same licence list.
constexpr MemoryRun kLongRun = {"50k subs, 50k records", kLongWalk, 50000, kSubscriptionsPerPage};
constexpr MemoryRun kBigPageRun = {"10k subs, 50k rec, 500/page", kWalk, 50000, 500};
constexpr std::size_t kReferenceRun = 1;

struct Measured {
  MemoryRun shape;
  Plan plan;
  ProgramRun run;
  std::int64_t peakBytes() const { return run.child.peakRssKiB * kBytesPerKiB; }
};

std::optional<Measured> measure(const MemoryRun& shape, const std::string& program) {
  const PlanShape planShape{.subscriptionsPerPage = shape.subscriptionsPerPage,
                            .everyMicrosoftKey = true,
                            .licenceRecordsInAll = shape.licenceRecords};
  Measured m{shape, makePlan(shape.size, planShape), {}};
  sandbox::Sandbox box(m.plan.scenario);
  if (auto port = box.start(); !port) {
    std::fprintf(stderr, "run_bench: the sandbox cannot start: %s\n", port.error().c_str());
    return std::nullopt;
  }
  m.run = runProgram(box, m.plan, program, RunOptions{.syncMode = shape.mode});
  box.stop();
  std::printf(
      "\n%s: %lld subscriptions, %lld licence records, %lld subscriptions a page, %s mode\n",
      shape.label, static_cast<long long>(m.plan.subscriptions),
      static_cast<long long>(m.plan.licenceRecords),
      static_cast<long long>(shape.subscriptionsPerPage), std::string(shape.mode).c_str());
  std::printf("  peak RSS %.2f MiB, wall %.2f s, program CPU %.2f s\n", mib(m.peakBytes()),
              m.run.child.wallTime.count(), m.run.child.cpuTime.count());
  std::fflush(stdout);
  return m;
}

// The exact shape of a run whose licence list is what the plan holds: every Microsoft key
// updated, none created.
std::vector<Check> runChecks(const Measured& m) {
  const RequestCounts& counts = m.run.counts;
  return {
      exact("exit status", 0, m.run.child.exitStatus),
      exact("updates = Microsoft subscriptions", m.plan.microsoft,
            counts.updates + counts.recordsUpdated),
      exact("creates", 0, counts.creates + counts.collectionCreates),
  };
}

// Prints the run's checks under its line and adds it to the summary; true when they pass.
bool report(const Measured& m, const std::vector<Check>& checks, std::vector<SummaryRow>& summary) {
  printChecks(checks);
  summary.push_back(summaryRow("memory", m.shape.label, m.plan.subscriptions, m.run.requests,
                               m.run.counts.salesforce, m.run.child, allPass(checks)));
  return allPass(checks);
}

}  // namespace

bool runMemoryChecks(const std::string& program, std::vector<SummaryRow>& summary) {
  printSection("memory: peak RSS by licence records, single and bulk mode");
  std::printf(
      "bound %.0f MiB + %lld B per licence record; %.0f MiB slack between runs with the "
      "same licence list\n",
      mib(kBaseBytes), static_cast<long long>(kBytesPerLicenceRecord), mib(kFixedSlackBytes));
  // A run held to the bound by its licence records; nullopt when it could not run.
  bool pass = true;
  const auto measureBounded = [&](const MemoryRun& shape) {
    auto m = measure(shape, program);
    if (!m) return m;
    std::vector<Check> checks = runChecks(*m);
    checks.push_back(atMost("peak RSS, MiB: base + 250 B per licence record",
                            mib(kBaseBytes + kBytesPerLicenceRecord * m->plan.licenceRecords),
                            mib(m->peakBytes())));
    pass = report(*m, checks, summary) && pass;
    return m;
  };
  std::vector<Measured> runs;
  for (const MemoryRun& shape : kOrgRuns) {
    auto m = measureBounded(shape);
    if (!m) return false;
    runs.push_back(std::move(*m));
  }
  const Measured& smallest = runs.front();
  const Measured& largest = runs.back();
  std::printf("\n%.0f B of peak RSS per licence record between %lld and %lld records\n",
              static_cast<double>(largest.peakBytes() - smallest.peakBytes()) /
                  static_cast<double>(largest.plan.licenceRecords - smallest.plan.licenceRecords),
              static_cast<long long>(smallest.plan.licenceRecords),
              static_cast<long long>(largest.plan.licenceRecords));
  const Measured& reference = runs[kReferenceRun];
  for (const MemoryRun& shape : {kLongRun, kBigPageRun}) {
    const auto m = measure(shape, program);
    if (!m) return false;
    std::vector<Check> checks = runChecks(*m);
    checks.push_back(atMost(std::string("peak RSS growth, MiB, over ") + reference.shape.label,
                            mib(kFixedSlackBytes), mib(m->peakBytes() - reference.peakBytes())));
    pass = report(*m, checks, summary) && pass;
  }
  for (const MemoryRun& shape : kBulkRuns) {
    if (!measureBounded(shape)) return false;
  }
  return pass;
}

}  // namespace seatrelay::bench

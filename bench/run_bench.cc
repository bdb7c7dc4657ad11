// Whole-run benchmark: the real seatrelay program against the in-process sandbox on generated
// data sets, in four parts, each a section of the output with its checks; a summary table and
// the verdict close the run, and any failed check makes the exit status 1.
//
//   run_bench [--only counts|latency|replay|memory|reconcile|concurrency] [PATH_TO_SEATRELAY]
//
// counts   single mode's request sequence counted exactly, memory growth over the smallest run
// latency  single and bulk mode with every answer 5 ms late: requests and Salesforce calls
// replay   the program's CPU and wall time against a replay of its own requests
// memory   peak RSS by licence records, subscriptions and page size
// reconcile  CHANGES_FILE and INDEX_PRUNE: the requests and memory they add
// concurrency  HTTP_CONCURRENCY=8 against 1, every answer 50 ms late
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench_report.h"
#include "child_run.h"
#include "concurrency_runs.h"
#include "count_runs.h"
#include "latency_runs.h"
#include "memory_runs.h"
#include "reconcile_runs.h"
#include "replay_client.h"
#include "replay_runs.h"

#ifndef SEATRELAY_PROGRAM
#define SEATRELAY_PROGRAM "build/seatrelay"
#endif

namespace seatrelay::bench {
namespace {

using Part = bool (*)(const std::string& program, std::vector<SummaryRow>& summary);

struct NamedPart {
  std::string_view name;
  Part run;
};

// In this order: the quick exact checks first, the long latency runs last.
constexpr NamedPart kParts[] = {
    {"counts", &runCountChecks},        {"memory", &runMemoryChecks},
    {"reconcile", &runReconcileChecks}, {"replay", &runReplayChecks},
    {"latency", &runLatencyChecks},     {"concurrency", &runConcurrencyChecks},
};

constexpr int kUsageStatus = 2;

int usage() {
  std::fprintf(stderr,
               "usage: run_bench [--only counts|latency|replay|memory|reconcile|concurrency] "
               "[PATH_TO_SEATRELAY]\n");
  return kUsageStatus;
}

}  // namespace
}  // namespace seatrelay::bench

int main(int argc, char** argv) {
  using namespace seatrelay::bench;
  if (const auto launched = launcherMain(argc, argv)) return *launched;
  if (const auto replayed = replayMain(argc, argv)) return *replayed;
  std::string_view only;
  std::string program = SEATRELAY_PROGRAM;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only = argv[++i];
    } else if (argv[i][0] == '-') {
      return usage();
    } else {
      program = argv[i];
    }
  }
  bool known = only.empty();
  for (const NamedPart& part : kParts) known = known || part.name == only;
  if (!known) return usage();

  std::printf("seatrelay whole-run benchmark: %s\n", program.c_str());
  std::vector<SummaryRow> summary;
  bool pass = true;
  for (const NamedPart& part : kParts) {
    if (!only.empty() && part.name != only) continue;
    pass = part.run(program, summary) && pass;
  }
  printSummary(summary);
  std::printf("\n%s\n", pass ? "all checks PASS" : "some checks FAILED");
  return pass ? 0 : 1;
}

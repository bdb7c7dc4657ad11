// One run of the real seatrelay against a started in-process sandbox, measured: the program's
// wall time, CPU time and peak memory (child_run.h), the sandbox's CPU time meanwhile, and what
// the run sent, sorted from the sandbox's request log (request_counts.h). A long run can print
// its progress, so that a wait of minutes is seen to move.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench_plan.h"
#include "child_run.h"
#include "request_counts.h"
#include "server.h"

namespace seatrelay::bench {

// Longest run at full speed; a run with the network's latency takes up to ten times as long.
inline constexpr std::chrono::seconds kRunTimeout{300};

struct ProgramRun {
  ChildResult child;
  std::chrono::duration<double> sandboxCpuTime{0};  // this process's, while the child ran
  std::int64_t requests = 0;  // every request the sandbox received during the run
  RequestCounts counts;       // sorted when the sandbox keeps its whole log
};

struct RunOptions {
  std::string_view syncMode = "single";
  std::chrono::seconds timeout = kRunTimeout;
  // Prints the requests received so far at this interval while the program runs; 0: never.
  std::chrono::seconds progressEvery{0};
  // Settings added to the program's environment.
  std::map<std::string, std::string> settings{};
  // Arguments after the program's name ("--dry-run").
  std::vector<std::string> arguments{};
};

// Clears `box`'s request log, runs `program` over `plan` against it, and measures the run.
ProgramRun runProgram(sandbox::Sandbox& box, const Plan& plan, const std::string& program,
                      const RunOptions& options);

// User + system CPU time of this process so far.
std::chrono::duration<double> processCpuTime();

}  // namespace seatrelay::bench

// Runs the real seatrelay program as a child process for the whole-run benchmark: an explicit
// environment, an empty temporary working directory, and the child's own wall time, CPU time
// and peak resident memory as the kernel accounts them (wait4's ru_maxrss).
//
// ru_maxrss counts the memory a child had before its execve(): a child forked from the
// benchmark, whose in-process sandbox holds hundreds of MiB of logged requests, would report
// the benchmark's size rather than the program's. So the benchmark re-executes itself as a
// small launcher (fresh memory), and the launcher forks the program and measures it.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace seatrelay::bench {

struct ChildResult {
  int exitStatus = -1;  // the exit code, or 128 + signal number; -1 when nothing ran
  std::chrono::duration<double> wallTime{0};
  std::chrono::duration<double> cpuTime{0};  // user + system time of the program alone
  long peakRssKiB = 0;                       // ru_maxrss of the program alone
  std::string output;                        // standard output and standard error, interleaved
};

// Runs `program` with `arguments` and exactly `environment`, in a fresh empty directory that is
// removed afterwards, through the launcher (this executable, see launcherMain). SIGPIPE is
// reset to its default for the program (the sandbox of the calling process ignores it). A run
// still going after `timeout` is killed with SIGKILL.
ChildResult runChild(const std::string& program,
                     const std::map<std::string, std::string>& environment,
                     std::chrono::seconds timeout, const std::vector<std::string>& arguments = {});

// The launcher, to be called first thing in main(): when the arguments are
// "--launch RESULT_FILE PROGRAM [ARGUMENTS...]", runs PROGRAM with ARGUMENTS and this process's
// environment, working directory and output, waits for it, writes its measurements to
// RESULT_FILE and returns the launcher's exit status (0 once measured). Returns nothing for any
// other arguments.
std::optional<int> launcherMain(int argc, char** argv);

}  // namespace seatrelay::bench

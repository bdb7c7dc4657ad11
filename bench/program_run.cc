// Running the program over a plan: the request log cleared before, sorted after, and a thread
// that reports progress while the launcher waits.
#include "program_run.h"

#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace seatrelay::bench {
namespace {

// Prints the sandbox's request count every `interval` until destroyed.
class ProgressLine {
 public:
  ProgressLine(const sandbox::Sandbox& box, std::chrono::seconds interval) {
    if (interval.count() <= 0) return;
    thread_ = std::thread([this, &box, interval] {
      const auto start = std::chrono::steady_clock::now();
      std::unique_lock lock(mutex_);
      while (!wake_.wait_for(lock, interval, [this] { return done_; })) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("    ... %llu requests after %.0f s\n",
                    static_cast<unsigned long long>(box.requests().requestCount()),
                    elapsed.count());
        std::fflush(stdout);
      }
    });
  }
  ~ProgressLine() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

std::chrono::duration<double> processCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return std::chrono::duration<double>(std::chrono::seconds(t.tv_sec) +
                                         std::chrono::microseconds(t.tv_usec));
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

ProgramRun runProgram(sandbox::Sandbox& box, const Plan& plan, const std::string& program,
                      const RunOptions& options) {
  ProgramRun run;
  box.requests().clear();
  const auto cpuBefore = processCpuTime();
  {
    ProgressLine progress(box, options.progressEvery);
    std::map<std::string, std::string> environment =
        programEnvironment(plan.scenario, box.baseURL(), options.syncMode);
    for (const auto& [name, value] : options.settings) environment[name] = value;
    run.child = runChild(program, environment, options.timeout, options.arguments);
  }
  run.sandboxCpuTime = processCpuTime() - cpuBefore;
  run.requests = static_cast<std::int64_t>(box.requests().requestCount());
  if (plan.scenario.requestLogLimit == 0) {
    run.counts = countRequests(box.requests().entries(), kDataPath,
                               plan.scenario.salesforce.objectName, kSandboxKeepAliveRequests);
  }
  return run;
}

}  // namespace seatrelay::bench

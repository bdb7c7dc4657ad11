// The program against the least a client can do for the same run. For each mode, on the bench
// data set without latency, the program runs three times on fresh sandboxes; the requests of
// its first run are written out and replayed three times, each on a fresh sandbox, by the
// replay client (replay_client.h), run as a child through the same launcher so that its CPU
// time and peak memory are measured as the program's are. The best of three of each measure
// is compared: the program may spend 15% more CPU and 5% more wall time than its replay (bulk
// mode: than single mode's replay, see replayMode).
#include "replay_runs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "program_run.h"
#include "request_file.h"
#include "sandbox_state.h"

namespace seatrelay::bench {
namespace {

constexpr RunSize kBenchSize = {"bench", 500, 100, 0.75};
constexpr int kRounds = 3;
constexpr double kMaxCpuRatio = 1.15;
constexpr double kMaxWallRatio = 1.05;
constexpr std::size_t kDifferencesShown = 10;
// The launcher's own executable is this one: run_bench in its replay mode.
constexpr const char* kSelf = "/proc/self/exe";

struct Best {
  double wall = 0;
  double cpu = 0;
  long peakRssKiB = 0;
  bool any = false;
  void add(const ChildResult& child) {
    wall = any ? std::min(wall, child.wallTime.count()) : child.wallTime.count();
    cpu = any ? std::min(cpu, child.cpuTime.count()) : child.cpuTime.count();
    peakRssKiB = any ? std::min(peakRssKiB, child.peakRssKiB) : child.peakRssKiB;
    any = true;
  }
};

std::vector<RecordedRequest> recorded(const sandbox::Sandbox& box) {
  std::vector<RecordedRequest> requests;
  for (sandbox::LoggedRequest& r : box.requests().entries()) {
    requests.push_back(
        {std::move(r.method), std::move(r.target), std::move(r.headers), std::move(r.body)});
  }
  return requests;
}

std::vector<long> readStatuses(const std::string& path) {
  std::ifstream in(path);
  std::vector<long> statuses;
  for (long status = 0; in >> status;) statuses.push_back(status);
  return statuses;
}

std::string tempPath(std::string_view name) {
  return (std::filesystem::temp_directory_path() /
          ("seatrelay-bench-" + std::to_string(getpid()) + "-" + std::string(name)))
      .string();
}

// Headers as a sorted list of lower-case name and value, Host (the new port) left out.
std::vector<std::pair<std::string, std::string>> comparable(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [name, value] : headers) {
    std::string lower = name;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    if (lower != "host") out.emplace_back(std::move(lower), value);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The requests the replay sent that differ from the run's (method, target, headers but Host,
// body), one more for each request in only one of the two; `first` describes the first one.
std::int64_t requestsDiffering(const std::string& requestFile,
                               const std::vector<sandbox::LoggedRequest>& replayed,
                               std::string& first) {
  RequestFileReader reader(requestFile);
  RecordedRequest sent;
  std::size_t i = 0;
  std::int64_t differing = 0;
  for (; reader.next(sent); ++i) {
    const bool same = i < replayed.size() && sent.method == replayed[i].method &&
                      sent.target == replayed[i].target && sent.body == replayed[i].body &&
                      comparable(sent.headers) == comparable(replayed[i].headers);
    if (!same && differing++ == 0)
      first = "request " + std::to_string(i + 1) + ": " + sent.method + " " + sent.target;
  }
  if (reader.failed() && differing++ == 0) first = "the request file cannot be read";
  if (replayed.size() > i && differing == 0) first = "more requests replayed than sent";
  return differing + static_cast<std::int64_t>(replayed.size() > i ? replayed.size() - i : 0);
}

double ratio(double program, double replay) { return replay > 0 ? program / replay : 0; }

void printChild(const char* who, int round, const ChildResult& child, std::int64_t requests) {
  std::printf(
      "  %-7s round %d: %lld requests, wall %.2f s, CPU %.2f s, peak RSS %.1f MiB, "
      "exit %d\n",
      who, round, static_cast<long long>(requests), child.wallTime.count(), child.cpuTime.count(),
      mib(child.peakRssKiB * kBytesPerKiB), child.exitStatus);
  std::fflush(stdout);
}

// One mode: three rounds of a program run and a replay of the first run's requests. Single
// mode is held to its own replay. Bulk mode sends a fiftieth of the requests, each carrying
// hundreds of records that the program must decode and encode and its replay only copies, so a
// ratio to its own replay measures JSON work against none; it is shown, and bulk mode is held
// to single mode's replay instead: the whole bulk run may cost no more than a bare client
// sending the requests of a single run. `best` receives the replay's best of three.
bool replayMode(const std::string& program, std::string_view mode, const Best* singleReplay,
                Best& bestReplay, std::vector<SummaryRow>& summary) {
  std::printf("\n%s mode\n", std::string(mode).c_str());
  const Plan plan = makePlan(kBenchSize, PlanShape{});
  const std::string requestFile = tempPath(std::string(mode) + "-requests");
  const std::string statusFile = tempPath(std::string(mode) + "-statuses");
  std::vector<Check> checks;
  Best programBest;
  Best replayBest;
  std::int64_t requests = 0;
  std::int64_t salesforceCalls = 0;  // the same in the replay
  SandboxState programState;
  for (int round = 1; round <= kRounds; ++round) {
    {
      sandbox::Sandbox box(plan.scenario);
      if (!box.start()) return false;
      const ProgramRun run = runProgram(box, plan, program, RunOptions{mode});
      box.stop();
      printChild("program", round, run.child, run.requests);
      checks.push_back(
          exact("program exit status, round " + std::to_string(round), 0, run.child.exitStatus));
      programBest.add(run.child);
      if (round == 1) {
        requests = run.requests;
        salesforceCalls = run.counts.salesforce;
        programState = captureState(box);
        checks.push_back(
            exact("request file written", 1, writeRequestFile(requestFile, recorded(box))));
        summary.push_back(summaryRow("replay", std::string(mode) + " program", plan.subscriptions,
                                     run.requests, run.counts.salesforce, run.child,
                                     run.child.exitStatus == 0));
      }
    }
    // The replay's sandbox keeps its whole log too, so that it does the same work per request
    // as the program's; the first is compared with the run's.
    sandbox::Sandbox box(plan.scenario);
    if (!box.start()) return false;
    const ChildResult replay = runChild(kSelf, {{"PATH", "/usr/bin:/bin"}}, kRunTimeout,
                                        {"--replay", requestFile, box.baseURL(), statusFile});
    box.stop();
    printChild("replay", round, replay, static_cast<std::int64_t>(box.requests().requestCount()));
    replayBest.add(replay);
    const std::vector<long> statuses = readStatuses(statusFile);
    const auto failed =
        std::count_if(statuses.begin(), statuses.end(), [](long s) { return s < 200 || s > 299; });
    const std::string which = ", round " + std::to_string(round);
    checks.push_back(exact("replay exit status" + which, 0, replay.exitStatus));
    checks.push_back(exact("replayed requests answered" + which, requests,
                           static_cast<std::int64_t>(statuses.size())));
    checks.push_back(exact("replayed answers not 2xx" + which, 0, failed));
    if (round == 1) {
      std::string first;
      checks.push_back(exact("replayed requests differing from the run's", 0,
                             requestsDiffering(requestFile, box.requests().entries(), first)));
      if (!first.empty()) std::printf("    first: %s\n", first.c_str());
      const auto differences = stateDifferences(programState, captureState(box), kDifferencesShown);
      checks.push_back(exact("records and documents differing from the program's", 0,
                             static_cast<std::int64_t>(differences.size())));
      for (const std::string& line : differences) std::printf("    %s\n", line.c_str());
      summary.push_back(summaryRow("replay", std::string(mode) + " replay", plan.subscriptions,
                                   static_cast<std::int64_t>(box.requests().requestCount()),
                                   salesforceCalls, replay, replay.exitStatus == 0 && failed == 0));
    }
  }
  std::error_code ignored;
  std::filesystem::remove(requestFile, ignored);
  std::filesystem::remove(statusFile, ignored);

  std::printf(
      "  best of %d: program wall %.2f s, CPU %.2f s, peak RSS %.1f MiB; replay wall "
      "%.2f s, CPU %.2f s, peak RSS %.1f MiB\n",
      kRounds, programBest.wall, programBest.cpu, mib(programBest.peakRssKiB * kBytesPerKiB),
      replayBest.wall, replayBest.cpu, mib(replayBest.peakRssKiB * kBytesPerKiB));
  std::printf(
      "  program / replay: wall %.3f, CPU %.3f, peak RSS %.3f; program CPU per request "
      "%.1f us, replay %.1f us\n",
      ratio(programBest.wall, replayBest.wall), ratio(programBest.cpu, replayBest.cpu),
      ratio(static_cast<double>(programBest.peakRssKiB),
            static_cast<double>(replayBest.peakRssKiB)),
      1e6 * programBest.cpu / static_cast<double>(std::max<std::int64_t>(1, requests)),
      1e6 * replayBest.cpu / static_cast<double>(std::max<std::int64_t>(1, requests)));
  bestReplay = replayBest;
  if (singleReplay == nullptr) {
    checks.push_back(
        atMost("CPU ratio program / replay", kMaxCpuRatio, ratio(programBest.cpu, replayBest.cpu)));
    checks.push_back(atMost("wall ratio program / replay", kMaxWallRatio,
                            ratio(programBest.wall, replayBest.wall)));
  } else {
    std::printf(
        "  program / single mode's replay: wall %.3f, CPU %.3f (single mode's replay: wall "
        "%.2f s, CPU %.2f s)\n",
        ratio(programBest.wall, singleReplay->wall), ratio(programBest.cpu, singleReplay->cpu),
        singleReplay->wall, singleReplay->cpu);
    checks.push_back(atMost("CPU ratio program / single mode's replay", kMaxCpuRatio,
                            ratio(programBest.cpu, singleReplay->cpu)));
    checks.push_back(atMost("wall ratio program / single mode's replay", kMaxWallRatio,
                            ratio(programBest.wall, singleReplay->wall)));
  }
  printChecks(checks);
  return allPass(checks);
}

}  // namespace

bool runReplayChecks(const std::string& program, std::vector<SummaryRow>& summary) {
  printSection("replay: the program against a replay of its own requests");
  std::printf("%lld subscriptions, no latency, best of %d rounds each\n",
              static_cast<long long>(kBenchSize.customers * kBenchSize.subscriptionsPerCustomer),
              kRounds);
  Best single;
  Best bulk;
  const bool singlePass = replayMode(program, "single", nullptr, single, summary);
  const bool bulkPass = replayMode(program, "bulk", single.any ? &single : nullptr, bulk, summary);
  return singlePass && bulkPass;
}

}  // namespace seatrelay::bench

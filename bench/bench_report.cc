// The check lines and the summary table of run_bench, in fixed columns.
#include "bench_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "bench_plan.h"

namespace seatrelay::bench {
namespace {

// Keeps the rates of a run that did not start finite.
constexpr double kShortestWallTime = 1e-3;

// An integral value without decimals, any other with three.
std::string number(double value) {
  char text[32];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(text, sizeof text, "%.3f", value);
  }
  return text;
}

}  // namespace

Check exact(std::string name, std::int64_t expected, std::int64_t measured) {
  return {std::move(name), static_cast<double>(expected), static_cast<double>(measured), false};
}

Check atMost(std::string name, double bound, double measured) {
  return {std::move(name), bound, measured, true};
}

void printChecks(const std::vector<Check>& checks) {
  for (const Check& c : checks) {
    std::printf("  %s  %-52s %s %9s  measured %9s\n", c.pass() ? "PASS" : "FAIL", c.name.c_str(),
                c.atMost ? "at most " : "expected", number(c.expected).c_str(),
                number(c.measured).c_str());
  }
  std::fflush(stdout);
}

bool allPass(const std::vector<Check>& checks) {
  return std::all_of(checks.begin(), checks.end(), [](const Check& c) { return c.pass(); });
}

SummaryRow summaryRow(std::string part, std::string run, std::int64_t subscriptions,
                      std::int64_t requests, std::int64_t salesforceCalls, const ChildResult& child,
                      bool pass) {
  SummaryRow row{std::move(part), std::move(run), subscriptions, requests,
                 salesforceCalls, child,          pass};
  row.child.output.clear();
  return row;
}

void printSummary(const std::vector<SummaryRow>& rows) {
  printSection("summary");
  std::printf("%-8s %-28s %7s %8s %8s %6s %8s %8s %8s %6s\n", "part", "run", "subs", "requests",
              "req/sub", "SF", "wall s", "CPU s", "peak MiB", "checks");
  for (const SummaryRow& r : rows) {
    const double perSubscription =
        r.subscriptions == 0 ? 0 : static_cast<double>(r.requests) / r.subscriptions;
    std::printf("%-8s %-28s %7lld %8lld %8.4f %6lld %8.2f %8.2f %8.1f %6s\n", r.part.c_str(),
                r.run.c_str(), static_cast<long long>(r.subscriptions),
                static_cast<long long>(r.requests), perSubscription,
                static_cast<long long>(r.salesforceCalls),
                std::max(r.child.wallTime.count(), kShortestWallTime), r.child.cpuTime.count(),
                mib(r.child.peakRssKiB * kBytesPerKiB), r.pass ? "PASS" : "FAIL");
  }
  std::printf(
      "(SF: requests to a Salesforce path; CPU s and peak MiB: of the program, or of the replay "
      "client, alone)\n");
}

void printSection(const std::string& title) {
  std::printf("\n%s\n%s\n", title.c_str(), std::string(title.size(), '=').c_str());
  std::fflush(stdout);
}

}  // namespace seatrelay::bench

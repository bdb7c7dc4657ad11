// Whole-run benchmark: the real seatrelay program against the in-process sandbox on generated
// data sets. Every request-count rule of a run is checked exactly from the sandbox's request
// log, and the growth of the program's peak resident memory over the smallest run must stay
// within what the licence list alone explains. Exits 1 when a check fails.
//
//   run_bench [PATH_TO_SEATRELAY]   (default: the seatrelay of the same build)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "child_run.h"
#include "generated_pages.h"
#include "request_counts.h"
#include "server.h"

#ifndef SEATRELAY_PROGRAM
#define SEATRELAY_PROGRAM "build/seatrelay"
#endif

namespace seatrelay::bench {
namespace {

constexpr std::chrono::seconds kRunTimeout{300};
// The same page sizes in every run, so the transient memory of one page does not change.
constexpr std::int64_t kCustomersPerPage = 10;
constexpr std::int64_t kSubscriptionsPerPage = 50;
// Below Salesforce's default of 2000, so that every run with licence records follows
// nextRecordsUrl.
constexpr std::int64_t kQueryBatchSize = 500;
constexpr std::string_view kDataPath = "/services/data/v51.0/";
// The sandbox closes a kept-alive connection after this many requests (kKeepAliveRequests in
// sandbox/server.cc); a client that keeps its one connection opens the next one only then.
constexpr std::int64_t kSandboxKeepAliveRequests = 1000000;

// What one licence record may add to the program's memory. A loaded record is about 1.1 KiB:
// the record (56 B slot, object name), its field vector (5 members of 72 B, capacity 8), the
// heap texts of Id, Compte__c and the attributes' type and url, the attributes object, and its
// hash index node and bucket; a created one is about half that. The rest covers the record
// vector's capacity doubling. Measured here: 700-850 B per record.
constexpr std::int64_t kBytesPerLicenceRecord = 1536;
// Growth no data set size explains: the allocator's fragmentation and trimming, which move the
// peak by about a MiB from one run to the next.
constexpr std::int64_t kFixedSlackBytes = 2 * 1024 * 1024;
constexpr std::int64_t kBytesPerKiB = 1024;
// Keeps the rates of a run that did not start finite.
constexpr double kShortestWallTime = 1e-3;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

struct RunSize {
  const char* label;
  std::int64_t customers;
  std::int64_t subscriptionsPerCustomer;
  double microsoftShare;
};

// The first run is the memory baseline of the others.
constexpr RunSize kRuns[] = {
    {"small", 20, 100, 0.75},
    {"big", 200, 100, 0.75},
    // Ten times the subscriptions of the small run and no licence record at all: memory must
    // not grow.
    {"big-other", 200, 100, 0.0},
};

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

double mib(std::int64_t bytes) { return static_cast<double>(bytes) / kBytesPerMiB; }

// A generated data set and what a run over it must send.
struct Plan {
  sandbox::Scenario scenario;
  std::int64_t subscriptions = 0;
  std::int64_t microsoft = 0;       // every Microsoft key ends the run in the licence list
  std::int64_t licenceRecords = 0;  // held by Salesforce at the start
};

// A licence record for every second Microsoft subscription.
Plan makePlan(const RunSize& size) {
  Plan plan;
  sandbox::Scenario& scenario = plan.scenario;
  scenario.techdata.generate =
      sandbox::Generation{size.customers, size.subscriptionsPerCustomer, size.microsoftShare,
                          kCustomersPerPage, kSubscriptionsPerPage};
  scenario.techdata.clientSecret = "bench-techdata-secret";
  scenario.techdata.soin = "BENCH-SOIN";
  scenario.search.password = "bench-search-password";
  scenario.salesforce.password = "bench-sf-password";
  scenario.salesforce.securityToken = "BENCHTOKEN";
  scenario.salesforce.batchSize = kQueryBatchSize;
  scenario.requestLogLimit = 0;  // the counts by kind read every logged request
  for (std::int64_t c = 0; c < size.customers; ++c) {
    for (std::int64_t s = 0; s < size.subscriptionsPerCustomer; ++s) {
      ++plan.subscriptions;
      if (!sandbox::generatedIsMicrosoft(*scenario.techdata.generate, c, s)) continue;
      if (plan.microsoft++ % 2 != 0) continue;
      scenario.salesforce.records.push_back(
          json::Object{{"ExternalId__c", sandbox::generatedSubscriptionKey(c, s)},
                       {"Compte__c", "001sb0000000042AAA"}});
      ++plan.licenceRecords;
    }
  }
  return plan;
}

std::map<std::string, std::string> programEnvironment(const sandbox::Scenario& scenario,
                                                      const std::string& url) {
  return {
      {"PATH", "/usr/bin:/bin"},
      {"LOG_LEVEL", "info"},
      {"TECHDATA_API_URL", url},
      {"TECHDATA_LOGIN_URL", url + "/as/token.oauth2"},
      {"TECHDATA_API_SECRET", scenario.techdata.clientSecret},
      {"TECHDATA_API_SOIN", scenario.techdata.soin},
      {"ELASTICSEARCH_URL", url},
      {"ELASTICSEARCH_TECHDATA_USER", scenario.search.user},
      {"ELASTICSEARCH_TECHDATA_PASSWORD", scenario.search.password},
      {"SALESFORCE_URL", url},
      {"SALESFORCE_CLIENT_ID", "bench"},
      {"SALESFORCE_USER", scenario.salesforce.user},
      {"SALESFORCE_PWD", scenario.salesforce.password},
      {"SALESFORCE_SECURITY_TOKEN", scenario.salesforce.securityToken},
      {"TEAMS_URL", url + "/teams/connector"},
      {"TEAMS_WEBHOOK_KIND", "connector"},
  };
}

struct Check {
  std::string name;
  std::int64_t expected;
  std::int64_t measured;
  bool pass() const { return expected == measured; }
};

struct Outcome {
  RunSize size;
  Plan plan;
  ChildResult child;
  std::chrono::duration<double> sandboxCpuTime{0};  // this process's, while the child ran
  std::int64_t requests = 0;
  std::vector<Check> checks;
  bool pass() const {
    return std::all_of(checks.begin(), checks.end(), [](const Check& c) { return c.pass(); });
  }
};

std::vector<Check> checksFor(const Outcome& o, const RequestCounts& n,
                             const sandbox::Sandbox& box) {
  const Plan& plan = o.plan;
  const std::int64_t creates = plan.microsoft - plan.licenceRecords;
  const std::int64_t connections = ceilDiv(o.requests, kSandboxKeepAliveRequests);
  const auto count = [](std::uint64_t value) { return static_cast<std::int64_t>(value); };
  return {
      {"exit status", 0, o.child.exitStatus},
      {"Tech Data token requests", 1, n.token},
      {"Salesforce SOAP logins", 1, n.login},
      // An empty answer is one batch too.
      {"licence query requests = ceil(records/batch)",
       std::max<std::int64_t>(1, ceilDiv(plan.licenceRecords, kQueryBatchSize)), n.queries},
      {"end-customer page requests", ceilDiv(o.size.customers, kCustomersPerPage), n.customerPages},
      {"subscription page requests",
       o.size.customers * ceilDiv(o.size.subscriptionsPerCustomer, kSubscriptionsPerPage),
       n.subscriptionPages},
      {"updates (PATCH) = subs with a licence record", plan.licenceRecords, n.updates},
      {"creates (POST) = Microsoft subs without one", creates, n.creates},
      {"read-backs (GET) = creates", creates, n.readBacks},
      {"index writes (PUT) = subscriptions", plan.subscriptions, n.indexWrites},
      {"distinct documents written", plan.subscriptions, n.distinctDocuments},
      {"Teams summaries", 1, n.teams},
      {"other requests", 0, n.other},
      {"connections = ceil(requests / sandbox limit)", connections,
       count(box.requests().connectionCount())},
      {"connections accepted", connections, count(box.connectionsAccepted())},
      {"connections left before the sandbox's limit", 0, n.connectionsLeftEarly},
  };
}

std::chrono::duration<double> processCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return std::chrono::duration<double>(std::chrono::seconds(t.tv_sec) +
                                         std::chrono::microseconds(t.tv_usec));
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Outcome runOnce(const RunSize& size, const std::string& program) {
  Outcome outcome{size, makePlan(size), {}, {}, 0, {}};
  sandbox::Sandbox box(outcome.plan.scenario);
  if (auto port = box.start(); !port) {
    std::fprintf(stderr, "run_bench: the sandbox cannot start: %s\n", port.error().c_str());
    outcome.checks.push_back({"sandbox started", 1, 0});
    return outcome;
  }
  const auto cpuBefore = processCpuTime();
  outcome.child =
      runChild(program, programEnvironment(outcome.plan.scenario, box.baseUrl()), kRunTimeout);
  outcome.sandboxCpuTime = processCpuTime() - cpuBefore;
  box.stop();
  outcome.requests = static_cast<std::int64_t>(box.requests().requestCount());
  const RequestCounts counts =
      countRequests(box.requests().entries(), kDataPath,
                    outcome.plan.scenario.salesforce.objectName, kSandboxKeepAliveRequests);
  outcome.checks = checksFor(outcome, counts, box);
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
  for (const Check& c : o.checks) {
    std::printf("  %s  %-46s expected %6lld  measured %6lld\n", c.pass() ? "PASS" : "FAIL",
                c.name.c_str(), static_cast<long long>(c.expected),
                static_cast<long long>(c.measured));
  }
  if (o.child.exitStatus != 0) std::printf("  program output:\n%s\n", o.child.output.c_str());
}

void printTable(const std::vector<Outcome>& outcomes) {
  std::printf("\n%-9s %6s %7s %8s %10s %7s %9s %9s %8s %7s\n", "run", "subs", "wall s", "requests",
              "requests/s", "subs/s", "program s", "sandbox s", "peak MiB", "checks");
  for (const Outcome& o : outcomes) {
    const double seconds = std::max(o.child.wallTime.count(), kShortestWallTime);
    std::printf("%-9s %6lld %7.2f %8lld %10.0f %7.0f %9.2f %9.2f %8.1f %7s\n", o.size.label,
                static_cast<long long>(o.plan.subscriptions), seconds,
                static_cast<long long>(o.requests), static_cast<double>(o.requests) / seconds,
                static_cast<double>(o.plan.subscriptions) / seconds, o.child.cpuTime.count(),
                o.sandboxCpuTime.count(), mib(o.child.peakRssKiB * kBytesPerKiB),
                o.pass() ? "PASS" : "FAIL");
  }
  std::printf(
      "(program s / sandbox s: CPU time of the program, and of this process's sandbox, "
      "during the run)\n");
}

// Only the licence list (every Microsoft key of the run) and the end-customer map (a few hundred
// short entries) are held for the whole walk, so only more licence records may raise the peak.
bool checkMemory(const Outcome& base, const Outcome& o) {
  const std::int64_t growth = (o.child.peakRssKiB - base.child.peakRssKiB) * kBytesPerKiB;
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
}  // namespace seatrelay::bench

int main(int argc, char** argv) {
  using namespace seatrelay::bench;
  if (const auto launched = launcherMain(argc, argv)) return *launched;
  const std::string program = argc > 1 ? argv[1] : SEATRELAY_PROGRAM;
  std::printf("seatrelay whole-run benchmark: %s\n", program.c_str());
  std::vector<Outcome> outcomes;
  for (const RunSize& size : kRuns) {
    outcomes.push_back(runOnce(size, program));
    printRun(outcomes.back());
    std::fflush(stdout);
  }
  printTable(outcomes);
  bool pass =
      std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.pass(); });
  std::printf("\npeak memory against the %s run (%lld B per more licence record + %.0f MiB):\n",
              outcomes.front().size.label, static_cast<long long>(kBytesPerLicenceRecord),
              mib(kFixedSlackBytes));
  for (std::size_t i = 1; i < outcomes.size(); ++i) {
    pass = checkMemory(outcomes.front(), outcomes[i]) && pass;
  }
  std::printf("\n%s\n", pass ? "all checks PASS" : "some checks FAILED");
  return pass ? 0 : 1;
}

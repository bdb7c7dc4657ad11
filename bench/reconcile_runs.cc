// The reconciliation runs: one first run fills the sandbox; each measured run starts again from
// what it left, with 500 licence records and 500 documents of subscriptions Tech Data no longer
// lists.
#include "reconcile_runs.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "generated_pages.h"
#include "platform/json.h"
#include "program_run.h"

namespace seatrelay::bench {
namespace {

constexpr RunSize kSize = {"50k subscriptions", 1000, 50, 0.75};
constexpr std::int64_t kGone = 500;  // licence records and documents whose subscription is gone
constexpr std::int64_t kBaseBytes = 16'000'000;
constexpr std::int64_t kBytesPerLicenceRecord = 250;
constexpr std::int64_t kBytesPerListedDocument = 64;
constexpr double kMostAddedRequests = 0.02;

// The state a first run left, put back before each measured run, with the records and
// documents of the subscriptions gone.
struct Leftover {
  std::vector<json::Object> records;
  std::vector<sandbox::StoredDocument> documents;

  void restore(sandbox::Sandbox& box) const {
    box.reset();
    std::vector<json::Object> held = records;
    for (std::int64_t n = 0; n < kGone; ++n) {
      const std::string key = sandbox::generatedSubscriptionKey(kSize.customers + 1, n);
      held.push_back(json::Object{{"ExternalId__c", key}, {"Compte__c", "001sb0000000042AAA"}});
    }
    box.salesforce().setRecords(std::move(held));
    const json::Value empty = json::Object{};
    for (const sandbox::StoredDocument& document : documents) {
      (void)box.search().index().write(document.id, document.source,
                                       json::parse(document.source).value(),
                                       sandbox::SearchIndex::WriteMode::Index);
    }
    for (std::int64_t n = 0; n < kGone; ++n) {
      (void)box.search().index().write(sandbox::generatedSubscriptionKey(kSize.customers + 2, n),
                                       "{}", empty, sandbox::SearchIndex::WriteMode::Index);
    }
  }
};

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

}  // namespace

bool runReconcileChecks(const std::string& program, std::vector<SummaryRow>& summary) {
  printSection("reconcile: CHANGES_FILE and INDEX_PRUNE=1 in bulk mode, 50,000 subscriptions");
  const Plan plan = makePlan(kSize, PlanShape{});
  sandbox::Sandbox box(plan.scenario);
  if (auto port = box.start(); !port) {
    std::fprintf(stderr, "run_bench: the sandbox cannot start: %s\n", port.error().c_str());
    return false;
  }
  const ProgramRun first = runProgram(box, plan, program, RunOptions{.syncMode = "bulk"});
  if (first.child.exitStatus != 0) {
    std::fprintf(stderr, "run_bench: the first run failed with status %d\n",
                 first.child.exitStatus);
    return false;
  }
  const Leftover leftover{box.salesforce().records(), box.search().documents().all()};
  const auto licenceRecords = static_cast<std::int64_t>(leftover.records.size()) + kGone;
  const auto listed = static_cast<std::int64_t>(leftover.documents.size()) + kGone;

  leftover.restore(box);
  const ProgramRun plain = runProgram(box, plan, program, RunOptions{.syncMode = "bulk"});
  leftover.restore(box);
  const std::string changes = "/tmp/seatrelay-bench-changes-" + std::to_string(::getpid());
  const ProgramRun reconciled =
      runProgram(box, plan, program,
                 RunOptions{.syncMode = "bulk",
                            .settings = {{"CHANGES_FILE", changes}, {"INDEX_PRUNE", "1"}}});
  box.stop();
  const std::string file = fileText(changes);
  std::remove(changes.c_str());
  const std::size_t at = file.rfind("{\"kind\":\"end\"");
  const std::string end = at == std::string::npos ? std::string() : file.substr(at);
  const auto parsed = json::parse(end);
  const json::Value closing = parsed ? *parsed : json::Value();
  const auto count = [&](const char* name) {
    const json::Value* value = closing.find(name);
    return value != nullptr ? value->asInt().value_or(-1) : -1;
  };

  for (const auto& [label, run] : {std::pair{"without", &plain}, std::pair{"with", &reconciled}}) {
    std::printf("  %-8s %lld requests, peak RSS %.2f MiB, wall %.2f s, program CPU %.2f s\n", label,
                static_cast<long long>(run->requests), mib(run->child.peakRssKiB * kBytesPerKiB),
                run->child.wallTime.count(), run->child.cpuTime.count());
  }
  const std::vector<Check> checks = {
      exact("exit status", 0, reconciled.child.exitStatus),
      exact("orphan licences listed", kGone, count("orphan_licences")),
      exact("documents deleted", kGone, count("deleted_documents")),
      atMost("requests added, %", kMostAddedRequests * 100,
             100.0 * static_cast<double>(reconciled.requests - plain.requests) /
                 static_cast<double>(plain.requests)),
      atMost("peak RSS, MiB: 16 MB + 250 B per licence record + 64 B per document listed",
             mib(kBaseBytes + kBytesPerLicenceRecord * licenceRecords +
                 kBytesPerListedDocument * listed),
             mib(reconciled.child.peakRssKiB * kBytesPerKiB)),
  };
  printChecks(checks);
  summary.push_back(summaryRow("reconcile", "bulk, CHANGES_FILE + INDEX_PRUNE", plan.subscriptions,
                               reconciled.requests, reconciled.counts.salesforce, reconciled.child,
                               allPass(checks)));
  return allPass(checks);
}

}  // namespace seatrelay::bench

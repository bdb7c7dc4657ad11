// The run record: its JSON object, its Prometheus form, the last success kept across a stopped
// run, and the atomic replacement of the file.
#include "app/run_record.h"

#include <gtest/gtest.h>

#include "platform/json.h"
#include "support/subprocess.h"
#include "test_clock.h"

namespace seatrelay::app {
namespace {

using seatrelay::testing::readFile;

RunRecord sampleRecord(bool completed) {
  RunRecord r;
  r.version = "seatrelay 0.1.0 (commit abc)";
  r.start = FixedClock("2024-03-01 02:00:00").now();
  r.end = FixedClock("2024-03-01 02:07:30").now();
  r.start.steady = std::chrono::steady_clock::time_point{};
  r.end.steady = *r.start.steady + std::chrono::milliseconds(450250);
  r.completed = completed;
  r.fatal = completed ? "" : "Salesforce ne veut pas créer ma Techdata Subscription";
  r.endCustomers = 5;
  r.subscriptions = 7;
  r.created = 3;
  r.updated = 2;
  r.refusedUpdates = 1;
  r.documents = 7;
  r.summaryDelivered = completed;
  return r;
}

TEST(RunRecordJson, HoldsEveryValueOnOneLine) {
  const std::string text = runRecordJson(sampleRecord(false));
  ASSERT_TRUE(text.ends_with("}\n"));
  const auto value = json::parse(text);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(value->find("version")->text(), "seatrelay 0.1.0 (commit abc)");
  EXPECT_TRUE(value->find("start")->text().starts_with("2024-03-01T02:00:00")) << text;
  EXPECT_TRUE(value->find("end")->text().starts_with("2024-03-01T02:07:30")) << text;
  EXPECT_EQ(value->find("duration_seconds")->asNumber()->literal, "450.25");
  EXPECT_EQ(value->find("status")->text(), "stopped");
  EXPECT_EQ(value->find("fatal")->text(), "Salesforce ne veut pas créer ma Techdata Subscription");
  const json::Value* counts = value->find("counts");
  ASSERT_NE(counts, nullptr);
  const std::pair<const char*, std::int64_t> expected[] = {
      {"end_customers", 5}, {"subscriptions", 7},   {"created", 3},
      {"updated", 2},       {"refused_updates", 1}, {"documents", 7}};
  for (const auto& [name, count] : expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(counts->find(name)->asInt(), count);
  }
  EXPECT_EQ(*value->find("summary_delivered")->asBool(), false);
  EXPECT_EQ(json::parse(runRecordJson(sampleRecord(true)))->find("status")->text(), "completed");
}

TEST(RunRecordProm, KeepsTheLastSuccessAcrossAStoppedRun) {
  const RunRecord completed = sampleRecord(true);
  const std::string first = runRecordProm(completed, std::nullopt);
  const double end = static_cast<double>(std::chrono::system_clock::to_time_t(completed.end.wall));
  EXPECT_EQ(lastSuccessOf(first), end);
  EXPECT_NE(first.find("\nseatrelay_last_run_completed 1\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\nseatrelay_last_run_created 3\n"), std::string::npos) << first;
  EXPECT_NE(first.find("# TYPE seatrelay_last_run_refused_updates gauge\n"), std::string::npos);

  RunRecord stopped = sampleRecord(false);
  stopped.end.wall += std::chrono::hours(24);
  const std::string second = runRecordProm(stopped, lastSuccessOf(first));
  EXPECT_EQ(lastSuccessOf(second), end) << "the success of the day before";
  EXPECT_NE(second.find("\nseatrelay_last_run_completed 0\n"), std::string::npos);
  EXPECT_EQ(lastSuccessOf(runRecordProm(stopped, std::nullopt)), std::nullopt) << "no success yet";
  EXPECT_EQ(lastSuccessOf("garbage\nseatrelay_last_success_timestamp_seconds x\n"), std::nullopt);
}

// node_exporter's textfile collector refuses what promtool's linter refuses; every gauge,
// optional ones included, must pass it.
TEST(RunRecordProm, PassesPromtoolsCheck) {
  const std::string promtool = testing::programOnPath("promtool");
  if (promtool.empty()) GTEST_SKIP() << "promtool is not installed";
  RunRecord full = sampleRecord(true);
  full.seatsAdded = 4;
  full.seatsRemoved = 1;
  full.orphanLicences = 2;
  full.deletedDocuments = 3;
  full.apiUsage = salesforce::api::ApiUsage{.used = 1322, .max = 100000};
  testing::TempDir dir;
  for (const RunRecord& record : {full, sampleRecord(false)}) {
    const std::string file = dir.write("seatrelay.prom", runRecordProm(record, 1709254800.0));
    const testing::ProcessResult checked = testing::runProcess(
        {.args = {"/bin/sh", "-c", "\"$0\" check metrics < \"$1\"", promtool, file},
         .env = {{"PATH", "/usr/bin:/bin"}},
         .workingDirectory = dir.path()});
    EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
  }
}

TEST(WriteRunRecord, ReplacesTheFileWholeInTheFormItsNameAsksFor) {
  testing::TempDir dir;
  const std::string json = dir.path() + "/last-run.json";
  const std::string prom = dir.path() + "/seatrelay.prom";
  ASSERT_TRUE(writeRunRecord(json, sampleRecord(true)).ok());
  ASSERT_TRUE(writeRunRecord(prom, sampleRecord(true)).ok());
  EXPECT_EQ(readFile(json), runRecordJson(sampleRecord(true)));
  EXPECT_EQ(readFile(prom), runRecordProm(sampleRecord(true), std::nullopt));

  // A stopped run reads the success back from the file it replaces.
  ASSERT_TRUE(writeRunRecord(prom, sampleRecord(false)).ok());
  EXPECT_EQ(lastSuccessOf(readFile(prom)), lastSuccessOf(runRecordProm(sampleRecord(true), {})));

  const auto refused = writeRunRecord(dir.path() + "/missing/last-run.json", sampleRecord(true));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("cannot write"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace seatrelay::app

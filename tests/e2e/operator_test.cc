// What an operator meets end to end: a dry run that writes nothing and plans what the next run
// does, the record each run leaves behind (JSON and Prometheus), and the JSON log layout.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

// Three distinct subscriptions make four meetings, because A-1 is listed under both customers. The
// tests' expected counts rest on this: four documents written but three stored, one licence
// created and two updated. A change to these pages or to the licence list changes the numbers in
// the tests below.
class OperatorTest : public RunTest {
 protected:
  // A, then B; A-1 has no licence record and is met again under B, B-1 has one.
  void SetUp() override {
    // B-1 and A-1 sit in separate elements of B's page, so B-1 is met first. Within one element
    // subscriptions are taken by key, which would put A-1 ahead and change the order of the
    // planned lines.
    start({endCustomerPage(1, {{"A", "Alpha"}, {"B", "Bravo"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a")},
                                {"A-2", subscriptionJson("Adobe", "a")}}})}},
           {"B",
            {subscriptionPage(2, 1,
                              {{{"B-1", subscriptionJson("Microsoft", "b")}},
                               {{"A-1", subscriptionJson("Microsoft", "a again")}}})}}},
          {licence("B-1", "001B")});
  }

  // The lines of standard output that are not log lines.
  std::vector<std::string> plainLines() const {
    std::vector<std::string> plain;
    // Plan lines start with a quote or a word, so the leading bracket of the text log layout is
    // enough to tell the two apart.
    for (const std::string& line : out()) {
      if (!line.starts_with("[")) plain.push_back(line);
    }
    return plain;
  }
};

TEST_F(OperatorTest, ADryRunWritesNothingAndPlansWhatTheNextRunDoes) {
  runProgram({}, {"--dry-run"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  // The whole list is compared, so order counts too. A-2 is an Adobe subscription and plans a
  // document but no licence; A-1 is a create under A, then an update under B, although the dry run
  // has created nothing.
  EXPECT_EQ(plainLines(), (std::vector<std::string>{
                              R"("A-1": create, document)",
                              R"("A-2": document)",
                              R"("B-1": update, document)",
                              R"("A-1": update, document)",
                              "would create 1",
                              "would update 2",
                              "documents 4",
                          }));
  for (const std::string& request : requestLines()) {
    SCOPED_TRACE(request);
    // The two POST requests let through are the SOAP login and the token request, which a dry run
    // needs before it can read anything.
    const bool read = request.starts_with("GET ") || request == "POST //services/Soap/u/51.0" ||
                      request == "POST /as/token.oauth2";
    EXPECT_TRUE(read) << "a dry run sends no write";
  }
  EXPECT_TRUE(sandbox().documents().all().empty());
  EXPECT_TRUE(licencesFor("A-1").empty());

  // The sandbox is not reset in between: the real run starts from what the dry run left, so
  // matching counts also show that the plan held.
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0);
  EXPECT_TRUE(contains(out(), "[INFO] Subscriptions created : 1"));
  EXPECT_TRUE(contains(out(), "[INFO] Subscriptions updated : 2"));
  EXPECT_EQ(sandbox().documents().all().size(), 3u) << "A-1 written twice";
}

TEST_F(OperatorTest, EveryRunLeavesItsRecordCompletedOrStopped) {
  const std::string json = workDir() + "/last-run.json";
  runProgram({{"RUN_SUMMARY_FILE", json}});
  ASSERT_EQ(result_.exitStatus, 0);
  auto record = json::parse(readFile(json));
  ASSERT_TRUE(record.ok()) << readFile(json);
  EXPECT_EQ(record->find("status")->text(), "completed");
  EXPECT_EQ(record->find("fatal")->text(), "");
  EXPECT_EQ(record->find("counts")->find("created")->asInt(), 1);
  EXPECT_EQ(record->find("counts")->find("updated")->asInt(), 2);
  EXPECT_EQ(record->find("counts")->find("documents")->asInt(), 4);
  // Counts meetings, not distinct keys: two under A and two under B, A-1 being in both.
  EXPECT_EQ(record->find("counts")->find("subscriptions")->asInt(), 4);
  EXPECT_EQ(record->find("counts")->find("end_customers")->asInt(), 2);
  EXPECT_EQ(*record->find("summary_delivered")->asBool(), true);

  // The fault hits the third document in order, so the run stops midway, after some writes have
  // succeeded.
  sandbox().faults().set(
      {testing::statusFault("PUT", "/techdata-subs/_doc/B-1", 503, R"({"error":"busy"})")});
  runProgram({{"RUN_SUMMARY_FILE", json}});
  ASSERT_EQ(result_.exitStatus, 1);
  record = json::parse(readFile(json));
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(record->find("status")->text(), "stopped");
  EXPECT_EQ(record->find("fatal")->text(),
            "The search index at " + sandbox().baseURL() +
                " refused a document of the index techdata-subs with status 503: busy; the index "
                "is overloaded or read-only; HTTP_RETRIES carries a run over short ones")
      << "the cause, not the generic line";
  // A-1 and A-2 were written before B-1 was refused, and the second meeting of A-1 is never
  // reached: 2 of the 4.
  EXPECT_EQ(record->find("counts")->find("documents")->asInt(), 2);
  EXPECT_EQ(*record->find("summary_delivered")->asBool(), false);

  // A stop at start-up is recorded too.
  runProgram({{"RUN_SUMMARY_FILE", json}, {"TECHDATA_API_SECRET", ""}});
  ASSERT_EQ(result_.exitStatus, 1);
  EXPECT_EQ(json::parse(readFile(json))->find("status")->text(), "stopped");
}

TEST_F(OperatorTest, APrometheusRecordKeepsTheLastSuccessWhenARunStops) {
  const std::string prom = workDir() + "/seatrelay.prom";
  runProgram({{"RUN_SUMMARY_FILE", prom}});
  ASSERT_EQ(result_.exitStatus, 0);
  const std::string first = readFile(prom);
  // The newlines on both sides tie the match to a whole sample line, so the metric's name inside a
  // longer line does not count.
  const std::regex success(R"(\nseatrelay_last_success_timestamp_seconds (\S+)\n)");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(first, found, success)) << first;
  // Copied out as a string because the match is reused for the second record below.
  const std::string lastSuccess = found[1];

  // Failing the first page of end customers stops the run before it meets a subscription.
  sandbox().faults().set({testing::statusFault("GET", "/endCustomer/details/1", 500, "down")});
  runProgram({{"RUN_SUMMARY_FILE", prom}});
  ASSERT_EQ(result_.exitStatus, 1);
  const std::string second = readFile(prom);
  EXPECT_NE(second.find("\nseatrelay_last_run_completed 0\n"), std::string::npos) << second;
  ASSERT_TRUE(std::regex_search(second, found, success)) << second;
  // Compared as text: the stopped run has to repeat the earlier run's timestamp exactly, beside
  // its own completed value of 0.
  EXPECT_EQ(found[1], lastSuccess);
}

TEST_F(OperatorTest, JsonLogLinesParseAndShareTheRunID) {
  runProgram({{"LOG_FORMAT", "json"}});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  std::set<std::string> runIds;
  std::size_t lines = 0;
  // Both streams are read in full, so a single plain line on either one fails the parse.
  for (const std::string* text : {&result_.out, &result_.err}) {
    std::istringstream stream(*text);
    for (std::string line; std::getline(stream, line); ++lines) {
      SCOPED_TRACE(line);
      const auto object = json::parse(line);
      ASSERT_TRUE(object.ok()) << object.error();
      // Needs whole seconds and a numeric offset, as in 2025-06-30T08:15:00+02:00; a trailing Z or
      // fractions of a second would not match.
      EXPECT_TRUE(std::regex_match(object->find("time")->text(),
                                   std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
      const std::string level = object->find("level")->text();
      EXPECT_TRUE(level == "debug" || level == "info" || level == "warn" || level == "error" ||
                  level == "fatal")
          << level;
      EXPECT_NE(object->find("message"), nullptr);
      runIds.insert(object->find("run_id")->text());
    }
  }
  // Keeps the loop from passing on little or no output, where its checks would have nothing to
  // test.
  EXPECT_GT(lines, 10u);
  ASSERT_EQ(runIds.size(), 1u);
  EXPECT_TRUE(std::regex_match(*runIds.begin(), std::regex("[0-9a-f]{16}")));
  EXPECT_NE(result_.out.find(R"("message":"Traitement terminé pour seatrelay")"),
            std::string::npos);
}

}  // namespace
}  // namespace seatrelay::e2e

// With none of the optional settings, a run sends exactly what the program always sent and
// writes exactly the lines it always wrote. Two runs over the example scenario (the first
// creates licence records, the second updates them) are compared, request by request and byte
// by byte, with a recorded transcript; only what changes from one run to the next (the port,
// the time stamps and the signatures made from them, the summary's dates) is masked.
//
// To record the transcript again from a given build of the program, run this test with the
// variables SEATRELAY_GOLDEN_PROGRAM=path/to/seatrelay and SEATRELAY_GOLDEN_WRITE=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

const std::string kGoldenFile =
    std::string(SEATRELAY_SOURCE_DIR) + "/tests/e2e/golden/default_run.txt";

std::string masked(std::string text, const std::string& base) {
  for (std::size_t at = text.find(base); at != std::string::npos; at = text.find(base, at)) {
    text.replace(at, base.size(), "{SANDBOX}");
  }
  static const std::regex port(R"(127\.0\.0\.1:\d+)");
  static const std::regex reportDate(R"(\d{2}-\d{2}-\d{4} \d{2}:\d{2}:\d{2})");
  static const std::regex duration(R"((Durée : \\u003ci\\u003e)[^\\]*)");
  text = std::regex_replace(text, port, "127.0.0.1:{PORT}");
  text = std::regex_replace(text, reportDate, "{DATE}");
  return std::regex_replace(text, duration, "$1{DURATION}");
}

class DefaultWireTest : public RunTest {
 protected:
  // One run's requests and lines, masked.
  std::string transcript(const std::string& label) {
    const char* program = std::getenv("SEATRELAY_GOLDEN_PROGRAM");
    result_ = testing::runProcess({.args = {program != nullptr ? program : SEATRELAY_BINARY},
                                   .env = environment(),
                                   .workingDirectory = workDir()});
    const std::string base = sandbox().baseURL();
    std::ostringstream text;
    std::map<std::uint64_t, std::size_t> connections;  // the sandbox's number -> 1, 2, ...
    text << "== " << label << ": exit status " << result_.exitStatus << "\n";
    for (const sandbox::LoggedRequest& r : sandbox().requests().entries()) {
      const std::size_t connection =
          connections.emplace(r.connection, connections.size() + 1).first->second;
      text << "-- request " << r.sequence << " on connection " << connection << ": " << r.method
           << " " << masked(r.target, base) << "\n";
      for (const auto& [name, value] : r.headers) {
        // The time stamps and the signatures made from them; the length of the summary, whose
        // duration varies.
        const bool varies = name == "Timestamp" || name == "Signature" ||
                            (name == "Content-Length" && r.target.starts_with("/teams/"));
        text << name << ": " << (varies ? "{" + name + "}" : masked(value, base)) << "\n";
      }
      text << "body: " << masked(r.body, base) << "\n";
    }
    for (const std::string& line : out()) text << "stdout: " << line << "\n";
    for (const std::string& line : err()) text << "stderr: " << masked(line, base) << "\n";
    sandbox().requests().clear();
    return text.str();
  }
};

TEST_F(DefaultWireTest, TwoRunsSendAndWriteExactlyWhatTheyAlwaysDid) {
  auto scenario = sandbox::loadScenarioFile(std::string(SEATRELAY_SOURCE_DIR) +
                                            "/sandbox/scenarios/example.json");
  ASSERT_TRUE(scenario.ok()) << scenario.error();
  // The cluster and the org the transcript was recorded with. The template is installed
  // beforehand, as --setup-index does (the example's documents hold an expiry date, then an
  // empty one, which the sandbox's dynamic mapping now refuses as Elasticsearch does). The org
  // answers without Sforce-Limit-Info (a run that sees it adds the line of the API usage).
  scenario_ = std::move(*scenario);
  withIndexTemplate();
  scenario_.salesforce.apiMax = 0;
  startWith(scenario_);
  const std::string first = transcript("first run");
  const std::string actual = first + transcript("second run");

  if (std::getenv("SEATRELAY_GOLDEN_WRITE") != nullptr) {
    std::ofstream(kGoldenFile, std::ios::binary) << actual;
    GTEST_SKIP() << "transcript written to " << kGoldenFile;
  }
  std::ifstream file(kGoldenFile, std::ios::binary);
  ASSERT_TRUE(file) << kGoldenFile;
  std::stringstream golden;
  golden << file.rdbuf();
  // Line by line, so that a difference shows where it is rather than two whole transcripts.
  std::istringstream want(golden.str());
  std::istringstream got(actual);
  std::string wanted;
  std::string sent;
  for (int line = 1; std::getline(want, wanted); ++line) {
    ASSERT_TRUE(std::getline(got, sent)) << "the transcript ends before line " << line;
    ASSERT_EQ(sent, wanted) << "line " << line << " of " << kGoldenFile;
  }
  EXPECT_FALSE(std::getline(got, sent)) << "the transcript goes on with: " << sent;
}

}  // namespace
}  // namespace seatrelay::e2e

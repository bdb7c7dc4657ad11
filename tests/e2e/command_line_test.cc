// The real program's command line against the sandbox: help, version and a bad argument answer
// at once and send nothing, wherever the settings point.
#include <gtest/gtest.h>

#include <regex>

#include "app/command_line.h"
#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

class CommandLineRunTest : public RunTest {
 protected:
  void SetUp() override {
    start({endCustomerPage(1, {{"A", "Alpha"}})},
          {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Microsoft", "a")}}})}}});
  }
};

TEST_F(CommandLineRunTest, HelpVersionAndBadArgumentsSendNothing) {
  struct Case {
    std::vector<std::string> args;
    int exitStatus;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, app::usageText(), ""},
      {{"-h"}, 0, app::usageText(), ""},
      {{"--version"}, 0, "{version}", ""},
      {{"--dry-runn"}, 2, "", "seatrelay: unknown argument '--dry-runn'\n\n" + app::usageText()},
      {{"sync", "now"}, 2, "", "seatrelay: unknown argument 'sync'\n\n" + app::usageText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    runProgram({}, c.args);
    EXPECT_EQ(result_.exitStatus, c.exitStatus);
    if (c.out == "{version}") {
      // The program's own build, which a test binary built at another commit would not name.
      EXPECT_TRUE(std::regex_match(
          result_.out,
          std::regex(R"(seatrelay \d+\.\d+\.\d+ \(commit ([0-9a-f]{12}(-modified)?|unknown)\)\n)")))
          << result_.out;
    } else {
      EXPECT_EQ(result_.out, c.out);
    }
    EXPECT_EQ(result_.err, c.err);
    EXPECT_EQ(sandbox().requests().requestCount(), 0u);
  }
}

TEST_F(CommandLineRunTest, ANamedSettingsFileIsReadInsteadOfDotEnv) {
  testing::TempDir settingsDir;
  // The named file gives the Teams address; without it the summary would go to the placeholder.
  std::map<std::string, std::string> env = environment();
  const std::string teams = env["TEAMS_URL"];
  env.erase("TEAMS_URL");
  const std::string named = settingsDir.write("prod.env", "TEAMS_URL=" + teams + "\n");
  result_ = testing::runProcess(
      {.args = {SEATRELAY_BINARY, "--env-file", named}, .env = env, .workingDirectory = workDir()});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_EQ(sandbox().teamsMessages().size(), 1u);
  EXPECT_EQ(result_.out.find("No .env file to load"), std::string::npos);

  const std::size_t before = sandbox().requests().requestCount();
  runProgram({}, {"--env-file", settingsDir.path() + "/missing.env"});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_NE(result_.out.find("--env-file '" + settingsDir.path() + "/missing.env': no such file"),
            std::string::npos)
      << result_.out;
  EXPECT_EQ(sandbox().requests().requestCount(), before) << "nothing sent after the refusal";
}

}  // namespace
}  // namespace seatrelay::e2e

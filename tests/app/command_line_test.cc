// The command line: what each argument asks for, and what is refused.
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace seatrelay::app {
namespace {

TEST(CommandLine, ReadsEachOption) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Action action;
    std::optional<std::string> envFile;
  };
  const Case cases[] = {
      {"no argument runs", {}, Action::Run, std::nullopt},
      {"short help", {"-h"}, Action::Help, std::nullopt},
      {"long help", {"--help"}, Action::Help, std::nullopt},
      {"version", {"--version"}, Action::Version, std::nullopt},
      {"env file, separate", {"--env-file", "/etc/s.env"}, Action::Run, "/etc/s.env"},
      {"env file, joined", {"--env-file=/etc/s.env"}, Action::Run, "/etc/s.env"},
      {"env file and help", {"--env-file", "x", "--help"}, Action::Help, "x"},
      {"dry run", {"--dry-run"}, Action::DryRun, std::nullopt},
      {"check with a settings file",
       {"--check", "--env-file=/etc/s.env"},
       Action::Check,
       "/etc/s.env"},
      {"setup index", {"--setup-index"}, Action::SetupIndex, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = parseCommandLine(c.args);
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(line->action, c.action);
    EXPECT_EQ(line->envFile, c.envFile);
  }
}

TEST(CommandLine, RefusesWhatItDoesNotUnderstandNamingIt) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"run"}, "unknown argument 'run'"},
      {{"-"}, "unknown argument '-'"},
      {{"--HELP"}, "unknown argument '--HELP'"},
      {{"--env-file"}, "option '--env-file' needs a path"},
      {{"--env-file="}, "option '--env-file' needs a path"},
      {{"--env-file", "a", "--env-file", "b"}, "option '--env-file' is given twice"},
      {{"--help", "--version"}, "'--version' cannot be combined with the option before it"},
      {{"--check", "--dry-run"}, "'--dry-run' cannot be combined with the option before it"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(error);
    const auto line = parseCommandLine(args);
    ASSERT_FALSE(line.ok());
    EXPECT_EQ(line.error(), error);
  }
}

TEST(CommandLine, VersionNamesTheCommit) {
  const std::string version = versionText();
  EXPECT_TRUE(version.starts_with("seatrelay ")) << version;
  EXPECT_NE(version.find(" (commit "), std::string::npos) << version;
  EXPECT_TRUE(version.ends_with(")")) << version;
}

}  // namespace
}  // namespace seatrelay::app

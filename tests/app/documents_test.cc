// The documents an operator reads name what the program does: every setting start-up reads is
// in env.example, in the README's settings table and in the manual page, and nothing else is;
// the manual page and the bash completion offer exactly the options of --help. A setting added
// to the program fails here until the three documents describe it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

#include "app/command_line.h"
#include "app/environment.h"
#include "app/startup.h"
#include "config/settings.h"
#include "platform/log.h"
#include "support/subprocess.h"

namespace seatrelay::app {
namespace {

using seatrelay::testing::readFile;

const std::string kSource = SEATRELAY_SOURCE_DIR;

// The lines of `text` from the one that starts with `first` to the next that starts with
// `next` (excluded).
std::vector<std::string> section(const std::string& text, const std::string& first,
                                 const std::string& next) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (inside && line.starts_with(next)) break;
    if (line.starts_with(first)) inside = true;
    if (inside) lines.push_back(line);
  }
  return lines;
}

std::set<std::string> matches(const std::vector<std::string>& lines, const std::regex& pattern) {
  std::set<std::string> found;
  for (const std::string& line : lines) {
    std::smatch parts;
    if (std::regex_search(line, parts, pattern)) found.insert(parts[1]);
  }
  return found;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every variable start-up reads, whatever the sign-in: start-up as --check runs it (it stops at
// nothing), once per way of signing in to Salesforce, with an API key and without.
std::set<std::string> settingsTheProgramReads() {
  testing::TempDir dir;
  const std::string empty = dir.write("empty.env", "");
  for (const char* mode : {"soap", "client_credentials", "jwt"}) {
    for (const char* apiKey : {"", "key"}) {
      setenv("SALESFORCE_AUTH", mode, 1);
      setenv("ELASTICSEARCH_API_KEY", apiKey, 1);
      setenv("TEAMS_AUTH", "entra", 1);
      std::vector<std::string> problems;
      ::testing::internal::CaptureStdout();
      init(empty, &problems);
      ::testing::internal::GetCapturedStdout();
    }
  }
  for (const char* name : {"SALESFORCE_AUTH", "ELASTICSEARCH_API_KEY", "TEAMS_AUTH"}) {
    unsetenv(name);
  }
  config::mutableSettings() = config::Settings{};
  platform::console().setLevel(platform::LogLevel::Info);
  return {settingsRead().begin(), settingsRead().end()};
}

std::string listed(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text.empty() ? " (none)" : text;
}

void expectSameSettings(const std::string& document, const std::set<std::string>& read,
                        const std::set<std::string>& named) {
  std::set<std::string> missing;
  std::set<std::string> extra;
  for (const std::string& name : read) {
    if (!named.contains(name)) missing.insert(name);
  }
  for (const std::string& name : named) {
    if (!read.contains(name)) extra.insert(name);
  }
  EXPECT_TRUE(missing.empty() && extra.empty())
      << document << " does not name:" << listed(missing) << "\n"
      << document << " names settings the program does not read:" << listed(extra);
}

TEST(Documents, NameEverySettingTheProgramReadsAndNoOther) {
  const std::set<std::string> read = settingsTheProgramReads();
  ASSERT_GT(read.size(), 30u);
  EXPECT_TRUE(read.contains("ELASTICSEARCH_INDEX"));

  const std::regex assignment(R"(^([A-Z][A-Z0-9_]*)=)");
  expectSameSettings("env.example", read,
                     matches(linesOf(readFile(kSource + "/env.example")), assignment));

  const std::regex tableRow(R"(^\| `([A-Z][A-Z0-9_]*)` \|)");
  expectSameSettings(
      "README.md's settings table", read,
      matches(section(readFile(kSource + "/README.md"), "## Configuration", "## "), tableRow));

  // .TP, then .B NAME: one entry of ENVIRONMENT.
  std::set<std::string> manual;
  const std::vector<std::string> environment =
      section(readFile(kSource + "/doc/seatrelay.1"), ".SH ENVIRONMENT", ".SH ");
  for (std::size_t i = 1; i < environment.size(); ++i) {
    std::smatch parts;
    static const std::regex entry(R"(^\.B ([A-Z][A-Z0-9_]*)$)");
    if (environment[i - 1] == ".TP" && std::regex_match(environment[i], parts, entry)) {
      manual.insert(parts[1]);
    }
  }
  expectSameSettings("the manual page's ENVIRONMENT", read, manual);
}

std::set<std::string> options(const std::string& text) {
  std::set<std::string> found;
  static const std::regex option(R"((^|[\s\[|,'])(--[a-z][a-z-]*|-h)\b)");
  for (std::sregex_iterator at(text.begin(), text.end(), option), end; at != end; ++at) {
    found.insert((*at)[2]);
  }
  return found;
}

TEST(Documents, TheManualPageAndTheCompletionOfferTheOptionsOfHelp) {
  const std::set<std::string> help = options(usageText());
  ASSERT_TRUE(help.contains("--env-file") && help.contains("-h") && help.contains("--version"));

  std::string manual;
  for (const std::string& line :
       section(readFile(kSource + "/doc/seatrelay.1"), ".SH OPTIONS", ".SH ")) {
    if (line.starts_with(".B"))
      manual += std::regex_replace(line, std::regex(R"(\\-)"), "-") + "\n";
  }
  EXPECT_EQ(options(manual), help);

  const std::string completion = readFile(kSource + "/doc/seatrelay.bash-completion");
  std::smatch words;
  ASSERT_TRUE(std::regex_search(completion, words, std::regex(R"(compgen -W '([^']*)')")));
  EXPECT_EQ(options(words[1]), help);
}

// The completion as bash runs it: options from their start, files after --env-file.
TEST(Documents, TheCompletionCompletesOptionsAndSettingsFiles) {
  const std::string bash = testing::programOnPath("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not installed";
  testing::TempDir dir;
  dir.write("tenant-a.env", "");
  dir.write("tenant-b.env", "");
  const auto complete = [&](const std::string& words, int current) {
    const std::string script = "source '" + kSource +
                               "/doc/seatrelay.bash-completion'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=" + std::to_string(current) +
                               "; _seatrelay; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    return testing::runProcess({.args = {bash, "-c", script},
                                .env = {{"PATH", "/usr/bin:/bin"}},
                                .workingDirectory = dir.path()})
        .out;
  };
  EXPECT_EQ(complete("seatrelay --ch", 1), "--check\n");
  EXPECT_EQ(complete("seatrelay --env-file tenant", 2), "tenant-a.env\ntenant-b.env\n");
  EXPECT_EQ(complete("seatrelay --env-file=tenant-b", 1), "--env-file=tenant-b.env\n");
}

// groff, when installed, reads the page without a warning.
TEST(Documents, TheManualPageFormatsWithoutWarnings) {
  const std::string groff = testing::programOnPath("groff");
  if (groff.empty()) GTEST_SKIP() << "groff is not installed";
  const testing::ProcessResult result = testing::runProcess(
      {.args = {groff, "-man", "-Tutf8", "-ww", "-z", kSource + "/doc/seatrelay.1"},
       .env = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}},
       .workingDirectory = kSource});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace seatrelay::app

// The command line. Without an argument the program runs one synchronisation, as a scheduler
// starts it; options ask for a dry run, a check of the settings and services, the index
// template's installation, help or the version, or name another settings file. Anything else is
// refused before a single request is sent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/expected.h"

namespace seatrelay::app {

// Exit status of a command line that cannot be understood.
inline constexpr int kUsageExitStatus = 2;

enum class Action {
  Run,         // one synchronisation (no option)
  DryRun,      // --dry-run: read everything, write nothing, print what a run would write
  Check,       // --check: the settings and every service, nothing written
  SetupIndex,  // --setup-index: install the search index's template
  Help,        // -h, --help
  Version,     // --version
};

struct CommandLine {
  Action action = Action::Run;
  std::optional<std::string> envFile;  // --env-file PATH: read instead of ./.env
};

// Reads the arguments that follow the program name. The error text is one line naming the
// argument that is not understood.
platform::Expected<CommandLine> parseCommandLine(const std::vector<std::string>& args);

// What --help prints, ending with a newline.
std::string usageText();

// "seatrelay <version> (commit <git commit>)": what --version prints, without a newline.
std::string versionText();

}  // namespace seatrelay::app

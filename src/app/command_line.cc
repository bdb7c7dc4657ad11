// Option parsing by hand: a handful of long options, no library needed for that.
#include "app/command_line.h"

#include <string_view>

#include "build_version.h"

namespace seatrelay::app {
namespace {

constexpr std::string_view kEnvFileOption = "--env-file";

}  // namespace

platform::Expected<CommandLine> parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool actionGiven = false;
  const auto setAction = [&](Action action, const std::string& arg) -> std::optional<std::string> {
    if (actionGiven && line.action != action)
      return "'" + arg + "' cannot be combined with the option before it";
    actionGiven = true;
    line.action = action;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> problem;
    if (arg == "-h" || arg == "--help") {
      problem = setAction(Action::Help, arg);
    } else if (arg == "--version") {
      problem = setAction(Action::Version, arg);
    } else if (arg == "--dry-run") {
      problem = setAction(Action::DryRun, arg);
    } else if (arg == "--check") {
      problem = setAction(Action::Check, arg);
    } else if (arg == "--setup-index") {
      problem = setAction(Action::SetupIndex, arg);
    } else if (arg == kEnvFileOption || arg.starts_with(std::string(kEnvFileOption) + "=")) {
      std::string path;
      if (arg == kEnvFileOption) {
        if (i + 1 == args.size()) return platform::Error{"option '--env-file' needs a path"};
        path = args[++i];
      } else {
        path = arg.substr(kEnvFileOption.size() + 1);
      }
      if (path.empty()) return platform::Error{"option '--env-file' needs a path"};
      if (line.envFile) return platform::Error{"option '--env-file' is given twice"};
      line.envFile = std::move(path);
    } else {
      return platform::Error{"unknown argument '" + arg + "'"};
    }
    if (problem) return platform::Error{*problem};
  }
  return line;
}

std::string usageText() {
  return "Usage: seatrelay [--env-file PATH] [--dry-run | --check | --setup-index]\n"
         "       seatrelay --help | --version\n"
         "\n"
         "Without an option, runs one synchronisation: reads every end customer and subscription\n"
         "from Tech Data StreamOne, creates or updates the Salesforce licence records, writes\n"
         "every subscription to the search index and posts the run summary to Teams.\n"
         "\n"
         "Options:\n"
         "  --env-file PATH  read the settings from PATH instead of ./.env\n"
         "  --dry-run        read everything, write nothing; print what a run would write\n"
         "  --check          check the settings and every service, write nothing; exit 0 when\n"
         "                   all is well\n"
         "  --setup-index    install the search index's template (safe to repeat)\n"
         "  -h, --help       show this help and exit\n"
         "  --version        show the version and the commit it was built from, and exit\n"
         "\n"
         "Settings come from the environment and the .env file; env.example and the manual page\n"
         "seatrelay(1) list them all.\n";
}

std::string versionText() {
  return std::string("seatrelay ") + SEATRELAY_VERSION + " (commit " + SEATRELAY_COMMIT + ")";
}

}  // namespace seatrelay::app

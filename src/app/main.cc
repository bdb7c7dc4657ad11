// seatrelay: one start is one run. main() reads the command line, then turns a fatal stop into
// its exit status: 1, 75 for a run skipped because another holds the lock, or 143 and 130 for a
// run stopped by SIGTERM or SIGINT.
#include <iostream>
#include <string>
#include <vector>

#include "app/check.h"
#include "app/command_line.h"
#include "app/run.h"
#include "app/setup_index.h"
#include "platform/log.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
  using namespace seatrelay::app;
  seatrelay::platform::ignoreBrokenPipes();
  const auto line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (!line) {
    std::cerr << "seatrelay: " << line.error() << "\n\n" << usageText();
    return kUsageExitStatus;
  }
  switch (line->action) {
    case Action::Help:
      std::cout << usageText();
      return 0;
    case Action::Version:
      std::cout << versionText() << '\n';
      return 0;
    case Action::Check:
      return runCheck(*line);
    case Action::SetupIndex:
      return runSetupIndex(*line);
    case Action::Run:
    case Action::DryRun:
      break;
  }
  seatrelay::platform::installStopSignals();
  try {
    runProgram(*line);
  } catch (const seatrelay::platform::FatalStop& stop) {
    return stop.exitStatus;
  }
  return 0;
}

// --setup-index: installs the search index's template, so that the index the first run creates
// has every field mapped explicitly. Safe to repeat.
#pragma once

#include "app/command_line.h"

namespace seatrelay::app {

// Start-up as for a run, then the template's installation; one line says what happened.
// Returns the exit status: 0 when the template is installed, 1 otherwise.
int runSetupIndex(const CommandLine& line);

}  // namespace seatrelay::app

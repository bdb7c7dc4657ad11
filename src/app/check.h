// --check: the settings and every service, checked without writing anything, and every problem
// reported at once, so that an operator can see a new installation work before the first run.
#pragma once

#include "app/command_line.h"

namespace seatrelay::app {

// Prints one line per check (settings, Salesforce, Tech Data, search index, Teams): its name,
// then ": OK" or ": " and the reason. Returns the exit status: 0 when every check is OK, 1
// otherwise. Sends no write: a sign-in, a token request, reads, and the index's privilege query.
int runCheck(const CommandLine& line);

}  // namespace seatrelay::app

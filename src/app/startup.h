// Start-up: `.env`, the settings, the log level and the credential checks, in that order.
#pragma once

namespace seatrelay::app {

// Loads `.env` from the working directory, reads every setting from the environment, sets the
// console log level and checks the credentials. A rejected credential or a malformed extra
// setting writes an error line and then stops through config::printHelpError().
void init();

}  // namespace seatrelay::app

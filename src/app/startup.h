// Start-up: `.env`, the settings, the log level and the credential checks, in that order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"

namespace seatrelay::app {

// Loads `.env` from the working directory (or `envFile`, which must exist and be valid), reads
// every setting from the environment, sets the console log level and checks the credentials.
// A rejected credential or a malformed extra setting writes an error line and then stops
// through config::stopOnConfigurationError(); a named file that does not load stops with a line
// naming it.
//
// With `problems`, for --check: nothing stops; every problem that would stop start-up is added
// to it as one line, and the console keeps its level.
void init(const std::optional<std::string>& envFile = std::nullopt,
          std::vector<std::string>* problems = nullptr);

// After init() stopped: the settings read so far, with the Teams settings (TEAMS_URL,
// TEAMS_WEBHOOK_KIND, TEAMS_NOTIFY_FAILURE, TEAMS_AUTH and its app, HTTP_TIMEOUT) read on their
// own from the environment `.env` filled, since the stop may have come before them: enough to
// post the failure notice. nullopt when one of them has a problem of its own. Writes nothing.
std::optional<config::Settings> teamsSettingsAfterStop();

}  // namespace seatrelay::app

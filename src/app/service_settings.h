// The settings that follow the real services where the sandbox used to be lenient:
// SALESFORCE_API_RESERVE, the client credentials sign-in's address, and TEAMS_AUTH with its
// Microsoft Entra ID app. Start-up reads them after the others, with its own way of refusing a
// setting (stop, or note the problem under --check).
#pragma once

#include <string>
#include <string_view>

#include "config/settings.h"

namespace seatrelay::app {

// How start-up refuses a setting: the variable, its value and what was expected.
using RejectSetting = void (*)(const char* variable, const std::string& value,
                               std::string_view expected);

// Reads SALESFORCE_API_RESERVE (0 to 100), TEAMS_AUTH (none or entra), TEAMS_TENANT_ID,
// TEAMS_CLIENT_ID, TEAMS_CLIENT_SECRET (each required with entra), TEAMS_AUDIENCE and
// TEAMS_LOGIN_URL into `s`, and refuses the client credentials sign-in at a generic login
// server (login.salesforce.com, test.salesforce.com), which Salesforce refuses too. Reads
// SALESFORCE_AUTH and SALESFORCE_URL as `s` holds them already.
void readServiceSettings(config::Settings& s, RejectSetting reject);

// The TEAMS_AUTH part of readServiceSettings() alone.
void readTeamsAuth(config::Settings& s, RejectSetting reject);

}  // namespace seatrelay::app

// The settings file a person needs to point seatrelay at a running sandbox: every service's
// address, and the scenario's credentials, in the `.env` syntax that --env-file reads.
#pragma once

#include <string>

#include "scenario.h"

namespace seatrelay::sandbox {

// A settings file for seatrelay against the sandbox at `baseURL` serving `scenario`: the Tech
// Data, Salesforce (SOAP sign-in), search index (basic authentication, the scenario's index)
// and Teams (connector) settings, each value quoted so that it reads back unchanged, and, when
// `certificateFile` is not empty, SSL_CERT_FILE naming it. Ends with a newline.
std::string settingsFile(const Scenario& scenario, const std::string& baseURL,
                         const std::string& certificateFile);

}  // namespace seatrelay::sandbox

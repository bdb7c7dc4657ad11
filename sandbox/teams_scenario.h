// The Teams section of a scenario file: the Microsoft Entra ID app and tenant whose tokens the
// authenticated Workflows trigger accepts (format in sandbox/README.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json.h"

namespace seatrelay::sandbox {

struct TeamsScenario {
  // The tenant of the token endpoint POST /{tenant}/oauth2/v2.0/token.
  std::string tenantID = "5b0c5a3e-7c1d-4e2f-9a8b-000000000001";
  // The app registration of the client credentials flow.
  std::string clientID = "6c1d6b4f-8d2e-4f3a-8b9c-000000000002";
  std::string clientSecret = "sandbox-teams-client-secret";
  // The audience the trigger requires: a token asked for with the scope <audience>/.default.
  std::string audience = "https://service.flow.microsoft.com/";
  // expires_in of the token answer, and how long a token is accepted; 0 or less: the answer has
  // no expires_in and tokens never expire.
  std::int64_t expiresIn = 3599;
};

// Reads the "teams" member of a scenario file into `out`; the error text, or nothing.
std::optional<std::string> readTeamsScenario(const json::Value& value, TeamsScenario& out);

}  // namespace seatrelay::sandbox

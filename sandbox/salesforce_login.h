// The partner SOAP login as the fake Salesforce reads and answers it: the credentials of a
// login request, the login answer pointing back at the sandbox, and the SOAP fault of a refusal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "salesforce_scenario.h"

namespace seatrelay::sandbox {

// The organisation id that the fake Salesforce serves.
inline constexpr std::string_view kOrganizationID = "00Dsb0000000001";

struct LoginCredentials {
  std::string username;
  std::string password;  // the password immediately followed by the security token
};

// The username and password of a SOAP login request (elements matched by local name, XML
// escapes decoded); nothing when the body is not an Envelope holding Body/login.
std::optional<LoginCredentials> readLoginRequest(std::string_view body);

// The login answer for `scenario`'s user: serverUrl and metadataServerUrl under
// `soapBase` ("scheme://host:port/services/Soap/") for API `version`, and the session id.
std::string loginAnswerBody(const SalesforceScenario& scenario, const std::string& soapBase,
                            const std::string& version);

// The SOAP fault Salesforce answers (with status 500) to a refused login.
std::string loginFaultBody(std::string_view code, std::string_view message);

}  // namespace seatrelay::sandbox

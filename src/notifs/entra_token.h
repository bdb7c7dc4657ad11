// A Microsoft Entra ID access token for a Workflows trigger that requires authentication. New
// "When a Teams webhook request is received" triggers default to "Any user in my tenant": the
// trigger then takes only a request with "Authorization: Bearer <token>", a token of the
// tenant whose audience is the flow service's (https://service.flow.microsoft.com/ in the
// public cloud). The token comes from the client credentials flow of the Microsoft identity
// platform: one form POSTed to https://login.microsoftonline.com/<tenant>/oauth2/v2.0/token
// with the app's client id and secret and the scope <audience>/.default (hence the double
// slash of https://service.flow.microsoft.com//.default).
#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/expected.h"
#include "platform/http_client.h"
#include "platform/token_expiry.h"

namespace seatrelay::notifs {

// The flow service's audience in Microsoft's public cloud (TEAMS_AUDIENCE names another cloud's).
inline constexpr std::string_view kFlowAudience = "https://service.flow.microsoft.com/";

// The token endpoint of `tenantID` in the public cloud.
std::string entraTokenURL(std::string_view tenantID);

// The client credentials scope of `audience`: the audience followed by "/.default".
std::string flowScope(std::string_view audience);

// What the token request needs.
struct EntraCredentials {
  std::string tokenURL;
  std::string clientID;
  std::string clientSecret;
  std::string scope;
};

// The token request: the sorted form grant_type=client_credentials, client_id, client_secret
// and scope, POSTed to the token endpoint (safe to repeat).
platform::HttpRequest entraTokenRequest(const EntraCredentials& credentials);

// The token of a run, asked for when first needed and again when it nears its expiry.
class EntraToken {
 public:
  explicit EntraToken(EntraCredentials credentials,
                      const platform::Clock& clock = platform::systemClock());

  // "Bearer <token>" with the token held, after getting a new one when none is held yet or
  // the one held expires within platform::kTokenRenewalMargin. The error says why the token
  // request failed: the address (scheme and host), the status and the identity platform's
  // "error" and "error_description" (cut to one line); never the secret or a token.
  platform::Expected<std::string> authorization(platform::HttpClient& http);

 private:
  EntraCredentials credentials_;
  const platform::Clock& clock_;
  std::string token_;
  platform::TokenExpiry expiry_;
};

}  // namespace seatrelay::notifs

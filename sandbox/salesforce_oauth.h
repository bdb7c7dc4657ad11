// The OAuth 2.0 token endpoint of the fake Salesforce, POST /services/oauth2/token: the
// client-credentials grant and the JWT bearer grant of a connected app, answered with
// Salesforce's token answer or its refusals, so that a client's sign-in is tested on the real
// forms. Issuing the token itself is left to the service, which owns the session.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "salesforce_scenario.h"

namespace seatrelay::sandbox {

inline constexpr std::string_view kClientCredentialsGrant = "client_credentials";
inline constexpr std::string_view kJwtBearerGrant = "urn:ietf:params:oauth:grant-type:jwt-bearer";

// How far ahead of now an assertion's "exp" may lie: Salesforce wants it within three minutes.
inline constexpr std::chrono::seconds kAssertionLifetime = std::chrono::minutes(3);
// The leeway given to the client's clock on both bounds of "exp".
inline constexpr std::chrono::seconds kAssertionClockSkew{30};

// Salesforce's refusal of a token request, answered with status 400 as
// {"error":..,"error_description":..}.
struct OAuthRefusal {
  std::string_view error;
  std::string_view description;
};

// Checks a token request against `scenario`: an application/x-www-form-urlencoded body with
// grant_type=client_credentials and the connected app's client_id and client_secret, or the
// JWT bearer grant type with an `assertion` signed with the scenario's key whose claims are
// iss = clientId, sub = the user, aud = the scenario's jwtAudience (a login server, never a My
// Domain address) and an "exp" near `now`. Each field must be sent once. The client credentials
// grant sent to a generic login server (the Host login.salesforce.com or test.salesforce.com)
// is refused, as Salesforce refuses it there: invalid_grant "request not supported on this
// domain". Nothing when a token may be granted; otherwise Salesforce's refusal.
std::optional<OAuthRefusal> checkTokenRequest(const httplib::Request& request,
                                              const SalesforceScenario& scenario,
                                              std::chrono::system_clock::time_point now);

// Sets the 400 answer of `refusal`.
void answerOAuthRefusal(httplib::Response& response, const OAuthRefusal& refusal);

// Sets the 200 answer granting `accessToken` as Salesforce writes it: access_token, signature
// (base64 of the HMAC-SHA256 of id and issued_at under the client secret), scope,
// instance_url (`instanceURL`), id (instanceURL/id/{organization}/{userId}),
// token_type "Bearer" and issued_at (milliseconds since 1970, as a string).
void answerTokenGranted(httplib::Response& response, const SalesforceScenario& scenario,
                        const std::string& accessToken, const std::string& instanceURL,
                        std::chrono::system_clock::time_point issuedAt);

}  // namespace seatrelay::sandbox

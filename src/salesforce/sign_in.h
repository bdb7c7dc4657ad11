// Where the run reaches Salesforce and how it signs in: the partner SOAP login with a password
// and security token, or OAuth 2.0 with the client credentials flow or the JWT bearer flow. The
// run builds the target once from the settings and hands it to the sign-in; the licence
// operations then take the session and the licence object's name from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/http_client.h"
#include "salesforce/api/jwt.h"
#include "salesforce/licences.h"

namespace seatrelay::salesforce {

enum class SignInMode { Soap, ClientCredentials, Jwt };

// The mode a SALESFORCE_AUTH value names ("soap", "client_credentials", "jwt"); nullopt for
// any other text.
std::optional<SignInMode> signInModeFromName(std::string_view name);

// How long a JWT bearer assertion is valid: Salesforce takes an expiry within three minutes.
inline constexpr std::int64_t kJwtLifetimeSeconds = 180;

struct SalesforceTarget {
  SignInMode mode = SignInMode::Soap;
  std::string url{};         // the login service (soap) or the org's My Domain address (OAuth)
  std::string apiVersion{};  // the bare number, e.g. "51.0"
  std::string clientID{};
  std::string user{};                           // soap and jwt
  std::string password{};                       // soap
  std::string securityToken{};                  // soap
  std::string clientSecret{};                   // client_credentials
  std::optional<api::PrivateKey> privateKey{};  // jwt
  std::string jwtAudience{};                    // jwt
  std::string objectName{};                     // the licence object
  // The share of the daily API allocation, in percent, that must be left when the run starts
  // writing (api_allocation.h); 0: no check.
  int apiReserve = 0;
};

// Signs in to `target`; the error text says why it was refused (standard error has the
// client's own line too). Nothing stops.
platform::Expected<Session> trySignIn(platform::HttpClient& http, const platform::Clock& clock,
                                      const SalesforceTarget& target);

// Signs in to `target` and returns the session; a refused sign-in stops the run with the fatal
// line "Erreur à l'authentification pour" + the user, whatever the mode. `clock` dates the JWT
// assertions, those of later renewals included, and must outlive the session.
Session signIn(platform::HttpClient& http, const platform::Clock& clock,
               const SalesforceTarget& target);

}  // namespace seatrelay::salesforce

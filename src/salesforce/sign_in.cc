// The sign-in the target asks for. An OAuth session keeps its grant, so that a token that
// expires during the run is renewed by the session itself.
#include "salesforce/sign_in.h"

#include "platform/log.h"
#include "salesforce/api/oauth.h"

namespace seatrelay::salesforce {
namespace {

Session::TokenGrant grantOf(const platform::Clock& clock, const SalesforceTarget& target) {
  const std::string tokenURL = api::oauthTokenURL(target.url);
  if (target.mode == SignInMode::ClientCredentials) {
    return {.tokenURL = tokenURL,
            .name = "client credentials",
            .form = [clientID = target.clientID, secret = target.clientSecret] {
              return platform::Expected<std::string>(api::clientCredentialsForm(clientID, secret));
            }};
  }
  return {.tokenURL = tokenURL,
          .name = "JWT bearer",
          .form = [&clock, key = *target.privateKey,
                   claims = api::JwtClaims{.iss = target.clientID,
                                           .sub = target.user,
                                           .aud = target.jwtAudience}]() mutable {
            claims.exp = platform::unixSeconds(clock.now()) + kJwtLifetimeSeconds;
            platform::Expected<std::string> assertion = api::signedJwt(claims, key);
            if (!assertion) return assertion;
            return platform::Expected<std::string>(api::jwtBearerForm(*assertion));
          }};
}

}  // namespace

std::optional<SignInMode> signInModeFromName(std::string_view name) {
  if (name == "soap") return SignInMode::Soap;
  if (name == "client_credentials") return SignInMode::ClientCredentials;
  if (name == "jwt") return SignInMode::Jwt;
  return std::nullopt;
}

platform::Expected<Session> trySignIn(platform::HttpClient& http, const platform::Clock& clock,
                                      const SalesforceTarget& target) {
  Session session(http, target.url, target.clientID, target.apiVersion);
  if (target.mode == SignInMode::Soap) {
    auto user = session.login(target.user, target.password, target.securityToken);
    if (!user) return platform::Error{user.error()};
    return session;
  }
  if (target.mode == SignInMode::Jwt && !target.privateKey) {
    return platform::Error{"no private key for the JWT sign-in"};
  }
  if (auto signedIn = session.signInWithGrant(grantOf(clock, target)); !signedIn) {
    return platform::Error{signedIn.error()};
  }
  return session;
}

Session signIn(platform::HttpClient& http, const platform::Clock& clock,
               const SalesforceTarget& target) {
  if (target.mode == SignInMode::Soap) {
    return sfLogin(http, target.url, target.clientID, target.apiVersion, target.user,
                   target.password, target.securityToken);
  }
  platform::Expected<Session> session = trySignIn(http, clock, target);
  if (!session) platform::console().fatal("Erreur à l'authentification pour", target.user);
  return std::move(*session);
}

}  // namespace seatrelay::salesforce

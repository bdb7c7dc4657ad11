// Each service's target from the settings.
#include "app/targets.h"

#include "salesforce/api/jwt.h"
#include "salesforce/login_hosts.h"

namespace seatrelay::app {

techdata::TechdataTarget techdataTargetFrom(const config::Settings& s) {
  return techdata::TechdataTarget{.apiURL = s.TechdataURL,
                                  .loginURL = s.TechdataLoginURL,
                                  .secret = s.TechSecret,
                                  .soin = s.TechSOIN,
                                  .appName = s.appName,
                                  .maxPages = s.maxPages};
}

salesforce::SalesforceTarget salesforceTargetFrom(const config::Settings& s) {
  using salesforce::SignInMode;
  salesforce::SalesforceTarget target{
      .mode = salesforce::signInModeFromName(s.sfAuth).value_or(SignInMode::Soap),
      .url = s.sfURL,
      .apiVersion = s.sfAPIVersion,
      .clientID = s.sfClientID,
      .user = s.sfUser,
      .password = s.sfPassword,
      .securityToken = s.sfSecurityToken,
      .clientSecret = s.sfClientSecret,
      .privateKey = std::nullopt,
      .jwtAudience =
          s.sfJwtAudience.empty() ? salesforce::defaultJwtAudience(s.sfURL) : s.sfJwtAudience,
      .objectName = s.sfObjectName,
      .apiReserve = s.sfApiReserve};
  if (target.mode == SignInMode::Jwt) {
    if (auto key = salesforce::api::PrivateKey::fromPem(s.sfPrivateKeyPem)) {
      target.privateKey = *key;
    }
  }
  return target;
}

searchindex::IndexTarget indexTargetFrom(const config::Settings& s) {
  return searchindex::IndexTarget{
      .url = s.esURL,
      .index = s.esIndex,
      .authorization = s.esApiKey.empty()
                           ? "Basic " + searchindex::basicAuth(s.esUser, s.esPassword)
                           : "ApiKey " + s.esApiKey,
      .appName = s.appName,
      .itemResends = s.httpRetries};
}

notifs::TeamsTarget teamsTargetFrom(const config::Settings& s) {
  notifs::TeamsTarget target{.url = s.teamsURL,
                             .kind = notifs::webhookKindFor(s.teamsWebhookKind, s.teamsURL),
                             .off = s.teamsURL == config::kTeamsOff,
                             .notifyFailure = s.teamsNotifyFailure};
  if (s.teamsAuth == "entra") {
    target.entraToken = std::make_shared<notifs::EntraToken>(notifs::EntraCredentials{
        .tokenURL =
            s.teamsLoginURL.empty() ? notifs::entraTokenURL(s.teamsTenantID) : s.teamsLoginURL,
        .clientID = s.teamsClientID,
        .clientSecret = s.teamsClientSecret,
        .scope = notifs::flowScope(s.teamsAudience)});
  }
  return target;
}

Targets targetsFrom(const config::Settings& s) {
  return Targets{.appName = s.appName,
                 .techdata = techdataTargetFrom(s),
                 .salesforce = salesforceTargetFrom(s),
                 .index = indexTargetFrom(s),
                 .teams = teamsTargetFrom(s)};
}

}  // namespace seatrelay::app

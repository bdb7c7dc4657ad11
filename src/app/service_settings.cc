// Reading and checking the settings of the real services' rules.
#include "app/service_settings.h"

#include <charconv>
#include <cstdlib>

#include "app/environment.h"
#include "platform/url_text.h"
#include "salesforce/api_allocation.h"
#include "salesforce/login_hosts.h"

namespace seatrelay::app {
namespace {

std::string envValue(const char* name) { return settingValue(name); }

void readKeepingDefault(const char* name, std::string& setting) {
  std::string value = envValue(name);
  if (!value.empty()) setting = std::move(value);
}

void readApiReserve(config::Settings& s, RejectSetting reject) {
  const std::string reserve = envValue("SALESFORCE_API_RESERVE");
  if (reserve.empty()) return;
  int percent = 0;
  const auto [end, ec] = std::from_chars(reserve.data(), reserve.data() + reserve.size(), percent);
  if (ec != std::errc() || end != reserve.data() + reserve.size() || percent < 0 ||
      percent > salesforce::kMaxApiReserve) {
    reject("SALESFORCE_API_RESERVE", reserve,
           "bad SALESFORCE_API_RESERVE, expected a whole percentage from 0 (no check) to 100");
    return;
  }
  s.sfApiReserve = percent;
}

// Salesforce answers the client credentials grant at its generic login servers with
// invalid_grant "request not supported on this domain": the flow needs the org's My Domain.
void checkClientCredentialsAddress(const config::Settings& s, RejectSetting reject) {
  if (s.sfAuth != "client_credentials" || !salesforce::isGenericLoginServer(s.sfURL)) return;
  reject("SALESFORCE_URL", platform::urlForMessage(s.sfURL),
         "bad SALESFORCE_URL, the client_credentials sign-in needs the org's My Domain address "
         "(https://<domain>.my.salesforce.com): login.salesforce.com and test.salesforce.com "
         "refuse this flow");
}

}  // namespace

void readTeamsAuth(config::Settings& s, RejectSetting reject) {
  readKeepingDefault("TEAMS_AUTH", s.teamsAuth);
  readKeepingDefault("TEAMS_AUDIENCE", s.teamsAudience);
  readKeepingDefault("TEAMS_LOGIN_URL", s.teamsLoginURL);
  s.teamsTenantID = envValue("TEAMS_TENANT_ID");
  s.teamsClientID = envValue("TEAMS_CLIENT_ID");
  s.teamsClientSecret = envValue("TEAMS_CLIENT_SECRET");
  if (s.teamsAuth != "none" && s.teamsAuth != "entra") {
    reject("TEAMS_AUTH", s.teamsAuth, "bad TEAMS_AUTH, expected none or entra");
    return;
  }
  if (s.teamsAuth != "entra") return;
  // Only empty values are refused here, so that a refusal never shows a secret.
  const struct {
    const char* variable;
    const std::string& value;
  } required[] = {{"TEAMS_TENANT_ID", s.teamsTenantID},
                  {"TEAMS_CLIENT_ID", s.teamsClientID},
                  {"TEAMS_CLIENT_SECRET", s.teamsClientSecret}};
  for (const auto& [variable, value] : required) {
    if (value.empty()) {
      reject(variable, value,
             std::string("bad ") + variable +
                 ", TEAMS_AUTH=entra needs the Entra ID app's tenant, "
                 "client id and client secret");
    }
  }
}

void readServiceSettings(config::Settings& s, RejectSetting reject) {
  readApiReserve(s, reject);
  checkClientCredentialsAddress(s, reject);
  readTeamsAuth(s, reject);
}

}  // namespace seatrelay::app

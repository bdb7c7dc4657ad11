// The sign-in the target asks for.
#include "salesforce/sign_in.h"

namespace seatrelay::salesforce {

SalesforceTarget salesforceTargetFrom(const config::Settings& s) {
  return SalesforceTarget{.url = s.sfURL,
                          .apiVersion = s.sfAPIVersion,
                          .clientId = s.sfClientID,
                          .user = s.sfUser,
                          .password = s.sfPassword,
                          .securityToken = s.sfSecurityToken,
                          .objectName = s.sfObjectName};
}

Session signIn(platform::HttpClient& http, const SalesforceTarget& target) {
  return sfLogin(http, target.url, target.clientId, target.apiVersion, target.user, target.password,
                 target.securityToken);
}

}  // namespace seatrelay::salesforce

// Where the run reaches Salesforce and how it signs in. The run builds the target once from the
// settings and hands it to the sign-in; the licence operations then take the session and the
// licence object's name from it.
#pragma once

#include <string>

#include "config/settings.h"
#include "platform/http_client.h"
#include "salesforce/licences.h"

namespace seatrelay::salesforce {

struct SalesforceTarget {
  std::string url;         // the login service
  std::string apiVersion;  // the bare number, e.g. "51.0"
  std::string clientId;
  std::string user;
  std::string password;
  std::string securityToken;
  std::string objectName;  // the licence object
};

// The target the settings describe.
SalesforceTarget salesforceTargetFrom(const config::Settings& s);

// Signs in to `target` and returns the session; a refused sign-in stops the run with the fatal
// line "Erreur à l'authentification pour" + the user.
Session signIn(platform::HttpClient& http, const SalesforceTarget& target);

}  // namespace seatrelay::salesforce

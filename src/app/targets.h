// The run's targets: every remote service as a value (address, credentials, index, form),
// built from the settings here and nowhere else, so that a new sign-in or a second target is a
// change here and in the run, never inside a writer; no service's module reads the settings.
#pragma once

#include <string>

#include "config/settings.h"
#include "notifs/teams.h"
#include "salesforce/sign_in.h"
#include "searchindex/document_store.h"
#include "techdata/client.h"

namespace seatrelay::app {

struct Targets {
  std::string appName;  // the application, as the logs, the summary and the stops name it
  techdata::TechdataTarget techdata;
  salesforce::SalesforceTarget salesforce;
  searchindex::IndexTarget index;
  notifs::TeamsTarget teams;
};

// Tech Data: TECHDATA_API_URL, TECHDATA_LOGIN_URL, the secret and the SOIN.
techdata::TechdataTarget techdataTargetFrom(const config::Settings& s);

// Salesforce: the sign-in SALESFORCE_AUTH names, with its credentials, and
// SALESFORCE_API_RESERVE. The JWT audience defaults to the login server of SALESFORCE_URL's
// org (salesforce/login_hosts.h). Precondition for jwt: the key of sfPrivateKeyPem loads
// (start-up checks it).
salesforce::SalesforceTarget salesforceTargetFrom(const config::Settings& s);

// The search index: ELASTICSEARCH_URL, ELASTICSEARCH_INDEX (default "techdata-subs"), and
// "ApiKey <ELASTICSEARCH_API_KEY>" when that key is set, else basic authentication with the
// index user and password; _bulk items refused with 429 are sent again up to HTTP_RETRIES times.
searchindex::IndexTarget indexTargetFrom(const config::Settings& s);

// Teams: TEAMS_URL, TEAMS_WEBHOOK_KIND, TEAMS_NOTIFY_FAILURE; with TEAMS_AUTH=entra, the Entra
// ID token of the tenant, app and audience named (TEAMS_LOGIN_URL, when set, as its endpoint).
notifs::TeamsTarget teamsTargetFrom(const config::Settings& s);

// All four, and the application's name.
Targets targetsFrom(const config::Settings& s);

}  // namespace seatrelay::app

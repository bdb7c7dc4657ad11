// The run's targets: every remote service as a value (address, credentials, index, form),
// built from the settings in one place, so that a new sign-in or a second target is a change
// here and in the run, never inside a writer.
#pragma once

#include "config/settings.h"
#include "notifs/teams.h"
#include "salesforce/sign_in.h"
#include "searchindex/document_store.h"
#include "techdata/client.h"

namespace seatrelay::app {

struct Targets {
  techdata::TechdataTarget techdata;
  salesforce::SalesforceTarget salesforce;
  searchindex::IndexTarget index;
  notifs::TeamsTarget teams;
};

// The targets the settings describe.
Targets targetsFrom(const config::Settings& s);

}  // namespace seatrelay::app

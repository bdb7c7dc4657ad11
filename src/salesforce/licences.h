// The run's access to Salesforce: the one login of the run and the SOQL query that loads the
// licence records (salesforce/licence_index.h keeps them). Failures are logged here; the
// login's is fatal, a query's is returned.
#pragma once

#include <functional>
#include <string_view>

#include "platform/http_client.h"
#include "salesforce/api/session.h"

namespace seatrelay::salesforce {

using Session = api::SalesforceSession;
using Record = api::SalesforceRecord;

// Makes the session from `URL`, `ClientID` and `APIVersion` and signs in as `User` with
// `Password` followed by `SecurityToken`. Every request of the session goes through `http`,
// which must outlive it. A failed login stops the run with the fatal line
// "Erreur à l'authentification pour" + User.
Session sfLogin(platform::HttpClient& http, std::string_view URL, std::string_view ClientID,
                std::string_view APIVersion, std::string_view User, std::string_view Password,
                std::string_view SecurityToken);

// Runs `query` and hands each record to `take` as it is read, following "nextRecordsUrl" from
// batch to batch until "done" is true or no next URL is given, so that a large answer is never
// held whole, not even one batch. On any failure, of the first batch or a later one (a next URL
// met twice included), logs "Erreur '<error>' pendant la requete :<query>" at error level and
// returns false; the records read before were handed over.
bool sfRequest(Session& sfClient, std::string_view query, const std::function<void(Record&)>& take);

// The licence query: Name, Id, ExternalId__c and Compte__c of every record of `Table`, and
// every mapped field too when `withMappedFields`.
std::string licenceQuery(std::string_view Table, bool withMappedFields);

}  // namespace seatrelay::salesforce

// The run's access to Salesforce: the one login of the run, the load of the licence records
// with a SOQL query, and the lookup of a subscription's licence record by its key. Failures
// are logged here; the login's is fatal, a query's leaves an empty list.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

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

// Runs `query` and returns every record of the answer in order, following "nextRecordsUrl"
// from batch to batch until "done" is true or no next URL is given. On any failure, of the
// first batch or a later one, logs "Erreur '<error>' pendant la requete :<query>" at error level
// and returns an empty list.
std::vector<Record> sfRequest(Session& sfClient, std::string_view query);

// As sfRequest, but tells a failed query (nullopt, after the same error line) from one that
// found nothing. A next-batch URL met twice counts as a failure.
std::optional<std::vector<Record>> sfRequestAll(Session& sfClient, std::string_view query);

// As sfRequestAll, but hands each record to `take` as it is read, so that a large answer is
// never held whole, not even one batch. False after the error line when any batch failed (the
// records read before were handed over).
bool sfRequestEach(Session& sfClient, std::string_view query,
                   const std::function<void(Record&)>& take);

// The licence query: Name, Id, ExternalId__c and Compte__c of every record of `Table`, and
// every mapped field too when `withMappedFields`.
std::string licenceQuery(std::string_view Table, bool withMappedFields);

// The licence records of object `Table`: Name, Id, ExternalId__c and Compte__c of each.
std::vector<Record> searchSF(Session& sfClient, std::string_view Table);

// As searchSF, but nullopt when the query failed.
std::optional<std::vector<Record>> searchLicences(Session& sfClient, std::string_view Table);

// The first record of `db` whose ExternalId__c, read as text, equals `ExternalID` byte for
// byte; nullptr when none does. The pointer stays valid as long as `db` is not changed.
const Record* matchExternalID(const std::vector<Record>& db, std::string_view ExternalID);

}  // namespace seatrelay::salesforce

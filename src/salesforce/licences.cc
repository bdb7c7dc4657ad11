// Login, licence query and lookup. The query follows every batch of the answer: a run that
// loaded only the first batch would take every later licence record for missing and create a
// duplicate of it on each run.
#include "salesforce/licences.h"

#include <set>

#include <string>

#include "platform/log.h"
#include "salesforce/licence_mapping.h"

namespace seatrelay::salesforce {

Session sfLogin(platform::HttpClient& http, std::string_view URL, std::string_view ClientID,
                std::string_view APIVersion, std::string_view User, std::string_view Password,
                std::string_view SecurityToken) {
  Session session(http, URL, std::string(ClientID), std::string(APIVersion));
  if (!session.login(User, Password, SecurityToken)) {
    platform::console().fatal("Erreur à l'authentification pour", User);
  }
  return session;
}

std::optional<std::vector<Record>> sfRequestAll(Session& sfClient, std::string_view query) {
  std::vector<Record> records;
  std::set<std::string> followed;
  platform::Expected<api::QueryBatch> batch = sfClient.query(query);
  while (batch) {
    for (Record& record : batch->records) records.push_back(std::move(record));
    if (batch->done || batch->nextRecordsUrl.empty()) return records;
    // A next URL met twice would loop for ever.
    if (!followed.insert(batch->nextRecordsUrl).second) {
      batch = platform::Error{"nextRecordsUrl repeats " + batch->nextRecordsUrl};
      break;
    }
    batch = sfClient.queryMore(batch->nextRecordsUrl);
  }
  platform::console().error("Erreur '", batch.error(), "' pendant la requete :", query);
  return std::nullopt;
}

std::vector<Record> sfRequest(Session& sfClient, std::string_view query) {
  return sfRequestAll(sfClient, query).value_or(std::vector<Record>{});
}

std::optional<std::vector<Record>> searchLicences(Session& sfClient, std::string_view Table) {
  return sfRequestAll(sfClient,
                      "SELECT Name, Id, ExternalId__c, Compte__c FROM " + std::string(Table));
}

std::optional<std::vector<Record>> searchLicencesWithMappedFields(Session& sfClient,
                                                                  std::string_view Table) {
  std::string query = "SELECT Name, Id";
  for (std::string_view field : kMappedFields) query.append(", ").append(field);
  return sfRequestAll(sfClient, query + " FROM " + std::string(Table));
}

std::vector<Record> searchSF(Session& sfClient, std::string_view Table) {
  return searchLicences(sfClient, Table).value_or(std::vector<Record>{});
}

const Record* matchExternalID(const std::vector<Record>& db, std::string_view ExternalID) {
  for (const Record& record : db) {
    if (record.text("ExternalId__c") == ExternalID) return &record;
  }
  return nullptr;
}

}  // namespace seatrelay::salesforce

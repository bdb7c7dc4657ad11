// Login and licence query. The query follows every batch of the answer: a run that loaded only
// the first batch would take every later licence record for missing and create a duplicate of
// it on each run.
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

bool sfRequest(Session& sfClient, std::string_view query,
               const std::function<void(Record&)>& take) {
  std::set<std::string> followed;
  platform::Expected<api::QueryBatch> batch = sfClient.query(query, take);
  while (batch) {
    if (batch->done || batch->nextRecordsURL.empty()) return true;
    // A next URL met twice would loop for ever.
    if (!followed.insert(batch->nextRecordsURL).second) {
      batch = platform::Error{"nextRecordsUrl repeats " + batch->nextRecordsURL};
      break;
    }
    const std::string next = batch->nextRecordsURL;
    batch = platform::Error{"not read"};  // the batch before is released first
    batch = sfClient.queryMore(next, take);
  }
  platform::console().error("Erreur '", batch.error(), "' pendant la requete :", query);
  return false;
}

std::string licenceQuery(std::string_view Table, bool withMappedFields) {
  std::string query = "SELECT Name, Id, ExternalId__c, Compte__c";
  if (withMappedFields) {
    for (std::string_view field : kMappedFields) {
      if (field != "ExternalId__c" && field != "Compte__c") query.append(", ").append(field);
    }
  }
  return query + " FROM " + std::string(Table);
}

}  // namespace seatrelay::salesforce

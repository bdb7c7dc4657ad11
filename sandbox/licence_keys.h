// What two runs left, compared by meaning: Salesforce numbers new records (Id, Name) in the
// order their creates arrive, and batches sent side by side may arrive in another order than
// one at a time. Each record is known by its key (ExternalId__c) instead, and a document's
// sf_id and sf_name by the key of the record they point at.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/json.h"

namespace seatrelay::sandbox {

class LicenceKeys {
 public:
  explicit LicenceKeys(const std::vector<json::Object>& records);

  // `record` with its Id and Name replaced by "licence of KEY".
  json::Object record(json::Object record) const;
  // A document's source with the text of its sf_id and sf_name replaced by "licence of KEY"
  // when they name a record held; byte for byte otherwise.
  std::string document(std::string source) const;

 private:
  std::map<std::string, std::string> keyOfID_;
  std::map<std::string, std::string> keyOfName_;
};

}  // namespace seatrelay::sandbox

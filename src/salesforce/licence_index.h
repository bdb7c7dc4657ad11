// The licence records of the run, indexed by ExternalId__c. A run meets tens of thousands of
// subscriptions; a hash lookup keeps each one constant time while giving exactly the record
// that matchExternalID's walk would find: the first in load order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "salesforce/licences.h"
#include "techdata/records.h"

namespace seatrelay::salesforce {

class LicenceIndex {
 public:
  LicenceIndex() = default;
  // Takes the records in the order the query returned them.
  explicit LicenceIndex(std::vector<Record> records);

  // The first record whose ExternalId__c, read as text, equals `ExternalID` byte for byte;
  // nullptr when none does. Valid until the next add().
  const Record* match(std::string_view ExternalID) const;

  // Appends a record (one the run created); it matches its key from now on unless an earlier
  // record already holds that key.
  void add(Record record);

  std::size_t size() const { return records_.size(); }
  const std::vector<Record>& records() const { return records_; }

 private:
  std::vector<Record> records_;
  std::unordered_map<std::string, std::size_t> firstByKey_;
};

// The in-memory form of a licence record of `objectName` the run has just created for `sub`
// under `key`: its Id and Name as Salesforce gave them, the key, and the account the create sent.
Record createdLicenceRecord(const techdata::Subscription& sub, std::string_view key,
                            std::string_view objectName);

}  // namespace seatrelay::salesforce

// The licence records of the run, indexed by ExternalId__c. A run meets tens of thousands of
// subscriptions; a hash lookup keeps each one constant time while giving exactly the record
// that matchExternalID's walk would find: the first in load order. Only what the run reads of
// a record is kept: its Id, Name and account, and in bulk mode the digest of its fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "salesforce/licence_digest.h"
#include "salesforce/licences.h"
#include "techdata/records.h"

namespace seatrelay::salesforce {

// What the run keeps of one licence record; each field read as text.
struct Licence {
  std::string Id{};
  std::string Name{};
  std::string Compte{};    // Compte__c, the record's account
  LicenceDigest digest{};  // bulk mode: the mapped fields by meaning
};

// The Licence of a loaded record; the digest only when asked for (the query read the fields).
Licence licenceOf(const Record& record, bool withDigest);

class LicenceIndex {
 public:
  LicenceIndex() = default;
  // Takes the records in the order the query returned them.
  explicit LicenceIndex(const std::vector<Record>& records, bool withDigests = false);

  // The first record whose ExternalId__c, read as text, equals `ExternalID` byte for byte;
  // nullptr when none does. Valid until the next add().
  const Licence* match(std::string_view ExternalID) const;
  Licence* find(std::string_view ExternalID);

  // Appends a record (one the run created); it matches its key from now on unless an earlier
  // record already holds that key.
  void add(std::string_view ExternalID, Licence licence);

  // Records loaded and added, a key held twice counted twice.
  std::size_t size() const { return count_; }

 private:
  std::unordered_map<std::string, Licence> byKey_;
  std::size_t count_ = 0;
};

// What the run keeps of a licence record it has just created for `sub`: its Id and Name as
// Salesforce gave them, and the account the create sent.
Licence createdLicence(const techdata::Subscription& sub);

}  // namespace seatrelay::salesforce

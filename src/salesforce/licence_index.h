// The licence records of the run, indexed by ExternalId__c. A run meets tens of thousands of
// subscriptions; a hash lookup keeps each one constant time while giving exactly the record
// that matchExternalID's walk would find: the first in load order. Only what the run reads of
// a record is kept, compactly (a large org holds a hundred thousand of them): its key, Id,
// Name and account side by side in one text arena, and in bulk mode the digest of its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// A licence record as the index gives it back: views into the index, valid while it lives.
struct LicenceView {
  std::string_view Id;
  std::string_view Name;
  std::string_view Compte;
  LicenceDigest digest;
};

// The Licence of a loaded record; the digest only when asked for (the query read the fields).
Licence licenceOf(const Record& record, bool withDigest);

class LicenceIndex {
 public:
  LicenceIndex() = default;
  // Takes the records in the order the query returned them.
  explicit LicenceIndex(const std::vector<Record>& records, bool withDigests = false);

  // The first record whose ExternalId__c, read as text, equals `ExternalID` byte for byte;
  // nothing when none does.
  std::optional<LicenceView> match(std::string_view ExternalID) const;

  // Appends a record (loaded, or created by the run); it matches its key from now on unless an
  // earlier record already holds that key.
  void add(std::string_view ExternalID, const Licence& licence);

  // Replaces the digest of the record matching `ExternalID` (after an accepted update).
  void setDigest(std::string_view ExternalID, const LicenceDigest& digest);

  // Records loaded and added, a key held twice counted twice.
  std::size_t size() const { return count_; }

 private:
  // One record: its four texts side by side in the arena (key, Id, Name, account).
  struct Entry {
    const char* texts;
    std::uint32_t sizes[4];
    LicenceDigest digest;
  };
  std::string_view text(const Entry& entry, int which) const;
  // The slot of `key` in table_: the one holding it, or the empty one where it would go.
  std::size_t slotOf(std::string_view key) const;
  const char* store(std::string_view a, std::string_view b, std::string_view c, std::string_view d);
  void grow();

  std::vector<std::unique_ptr<char[]>> chunks_;  // the text arena, never moved
  std::size_t chunkUsed_ = 0;
  std::size_t chunkSize_ = 0;
  std::deque<Entry> entries_;         // one per distinct key, in order of arrival
  std::vector<std::uint32_t> table_;  // open addressing over entries_; kEmpty when free
  std::size_t count_ = 0;
};

// Loads every licence record of `Table` into `index`, batch by batch, each batch released once
// indexed; with `withMappedFields` the query also reads the mapped fields and the index keeps
// their digests (bulk mode). False after the query's error line when a batch failed.
bool loadLicences(Session& session, std::string_view Table, bool withMappedFields,
                  LicenceIndex& index);

// What the run keeps of a licence record it has just created for `sub`: its Id and Name as
// Salesforce gave them, and the account the create sent.
Licence createdLicence(const techdata::Subscription& sub);

}  // namespace seatrelay::salesforce

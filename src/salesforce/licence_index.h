// The licence records of the run, indexed by ExternalId__c. A run meets tens of thousands of
// subscriptions; a hash lookup keeps each one constant time while giving exactly the record
// that a walk through the records in load order would find first. Only what the run reads of
// a record is kept, compactly (a large org holds a hundred thousand of them): its key, Id,
// Name and account side by side in one text arena, and in bulk mode the digest of its fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "salesforce/licence_digest.h"
#include "salesforce/licences.h"
#include "salesforce/loaded_fields.h"
#include "techdata/records.h"

namespace seatrelay::salesforce {

// What the run keeps of one licence record; each field read as text.
struct Licence {
  std::string id{};        // Id
  std::string name{};      // Name
  std::string account{};   // Compte__c
  LicenceDigest digest{};  // when the run compares fields: the mapped fields by meaning
  std::string fields{};    // when the index keeps field values: LoadedFieldStore::encode()
};

// A licence record as the index gives it back: views into the index, valid until the index
// next changes.
struct LicenceView {
  std::string_view id;
  std::string_view name;
  std::string_view account;
  LicenceDigest digest;
  std::string_view fields;                  // the encoded field values; empty when none are kept
  const LoadedFieldStore* store = nullptr;  // what reads them

  // The JSON text of kChangeableFields[field] as the record holds it (see
  // LoadedFieldStore::value); nullopt when no value is kept.
  std::optional<std::string> value(std::size_t field) const {
    return store != nullptr ? store->value(fields, field) : std::nullopt;
  }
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
  std::optional<LicenceView> matchExternalID(std::string_view ExternalID) const;

  // As matchExternalID(), and marks the record as met by a subscription of this run.
  std::optional<LicenceView> meet(std::string_view ExternalID);

  // Appends a record (loaded, or created by the run); it matches its key from now on unless an
  // earlier record already holds that key.
  void add(std::string_view ExternalID, const Licence& licence);

  // Replaces the digest of the record matching `ExternalID` (after an accepted update).
  void setDigest(std::string_view ExternalID, const LicenceDigest& digest);

  // Replaces the Id and Name of the record matching `ExternalID` (a record added before its
  // create was answered).
  void setNames(std::string_view ExternalID, std::string_view id, std::string_view name);

  // From now on, records' field values are kept (Licence::fields, encoded by fieldStore()).
  void keepFieldValues();
  bool keepsFieldValues() const { return fieldStore_ != nullptr; }
  // Precondition: keepsFieldValues().
  LoadedFieldStore& fieldStore() { return *fieldStore_; }

  // Replaces the encoded field values of the record matching `ExternalID`.
  void setFields(std::string_view ExternalID, std::string_view fields);

  // Calls `each` with the key, Id and Name of every record that meet() has not marked, in order
  // of arrival.
  void forEachUnmet(
      const std::function<void(std::string_view, std::string_view, std::string_view)>& each) const;

  // Records loaded and added, a key held twice counted twice.
  std::size_t size() const { return count_; }

 private:
  // One record: its five texts side by side in the arena (key, Id, Name, account, fields).
  struct Entry {
    const char* texts;
    std::uint32_t sizes[5];
    LicenceDigest digest;
    bool met = false;
  };
  std::optional<LicenceView> viewOf(std::uint32_t at) const;
  // The entry number of `key`, kEmpty when none.
  std::uint32_t find(std::string_view key) const;
  std::string_view text(const Entry& entry, int which) const;
  // The slot of `key` in table_: the one holding it, or the empty one where it would go.
  std::size_t slotOf(std::string_view key) const;
  const char* store(std::initializer_list<std::string_view> texts);
  // Stores the entry's texts anew with `replace` in place of those it names (nullptr: kept).
  void restore(Entry& entry, const std::string_view* id, const std::string_view* name,
               const std::string_view* fields);
  void grow();

  std::vector<std::unique_ptr<char[]>> chunks_;  // the text arena, never moved
  std::size_t chunkUsed_ = 0;
  std::size_t chunkSize_ = 0;
  std::deque<Entry> entries_;         // one per distinct key, in order of arrival
  std::vector<std::uint32_t> table_;  // open addressing over entries_; kEmpty when free
  std::size_t count_ = 0;
  std::unique_ptr<LoadedFieldStore> fieldStore_;
};

// Loads every licence record of `Table` into `index`, batch by batch, each batch released once
// indexed; with `withMappedFields` the query also reads the mapped fields and the index keeps
// their digests (a run that compares fields), and their values when the index keeps them. False
// after the query's error line when a batch failed.
bool searchSF(Session& sfClient, std::string_view Table, bool withMappedFields,
              LicenceIndex& index);

}  // namespace seatrelay::salesforce

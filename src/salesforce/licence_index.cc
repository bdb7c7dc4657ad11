// The indexed licence records: a text arena in fixed chunks (nothing is copied as it grows), one
// small entry per distinct key, and an open-addressing table of entry numbers kept at most half
// full.
#include "salesforce/licence_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "salesforce/licence_mapping.h"

namespace seatrelay::salesforce {
namespace {

constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kFirstTableSlots = 64;

}  // namespace

Licence licenceOf(const Record& record, bool withDigest) {
  return Licence{.id = record.text("Id"),
                 .name = record.text("Name"),
                 .account = record.text("Compte__c"),
                 .digest = withDigest ? digestOf(record) : LicenceDigest{}};
}

LicenceIndex::LicenceIndex(const std::vector<Record>& records, bool withDigests) {
  for (const Record& record : records) {
    add(record.text("ExternalId__c"), licenceOf(record, withDigests));
  }
}

std::string_view LicenceIndex::text(const Entry& entry, int which) const {
  std::size_t offset = 0;
  for (int i = 0; i < which; ++i) offset += entry.sizes[i];
  return {entry.texts + offset, entry.sizes[which]};
}

std::size_t LicenceIndex::slotOf(std::string_view key) const {
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(key)&mask;
  while (table_[slot] != kEmpty && text(entries_[table_[slot]], 0) != key) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

std::uint32_t LicenceIndex::find(std::string_view key) const {
  return table_.empty() ? kEmpty : table_[slotOf(key)];
}

std::optional<LicenceView> LicenceIndex::viewOf(std::uint32_t at) const {
  if (at == kEmpty) return std::nullopt;
  const Entry& entry = entries_[at];
  return LicenceView{.id = text(entry, 1),
                     .name = text(entry, 2),
                     .account = text(entry, 3),
                     .digest = entry.digest,
                     .fields = text(entry, 4),
                     .store = fieldStore_.get()};
}

std::optional<LicenceView> LicenceIndex::matchExternalID(std::string_view ExternalID) const {
  return viewOf(find(ExternalID));
}

std::optional<LicenceView> LicenceIndex::meet(std::string_view ExternalID) {
  const std::uint32_t at = find(ExternalID);
  if (at != kEmpty) entries_[at].met = true;
  return viewOf(at);
}

const char* LicenceIndex::store(std::initializer_list<std::string_view> texts) {
  std::size_t bytes = 0;
  for (std::string_view piece : texts) bytes += piece.size();
  if (chunks_.empty() || chunkUsed_ + bytes > chunkSize_) {
    chunkSize_ = std::max(kChunkBytes, bytes);
    chunks_.push_back(std::make_unique<char[]>(chunkSize_));
    chunkUsed_ = 0;
  }
  char* at = chunks_.back().get() + chunkUsed_;
  char* next = at;
  for (std::string_view piece : texts) {
    if (!piece.empty()) std::memcpy(next, piece.data(), piece.size());
    next += piece.size();
  }
  chunkUsed_ += bytes;
  return at;
}

void LicenceIndex::grow() {
  std::vector<std::uint32_t> larger(std::max(kFirstTableSlots, table_.size() * 2), kEmpty);
  table_.swap(larger);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) table_[slotOf(text(entries_[i], 0))] = i;
}

void LicenceIndex::add(std::string_view ExternalID, const Licence& licence) {
  ++count_;
  if ((entries_.size() + 1) * 2 > table_.size()) grow();
  const std::size_t slot = slotOf(ExternalID);
  if (table_[slot] != kEmpty) return;  // the first holder of the key stays
  const auto size = [](std::string_view t) { return static_cast<std::uint32_t>(t.size()); };
  entries_.push_back(
      Entry{.texts = store({ExternalID, licence.id, licence.name, licence.account, licence.fields}),
            .sizes = {size(ExternalID), size(licence.id), size(licence.name), size(licence.account),
                      size(licence.fields)},
            .digest = licence.digest});
  table_[slot] = static_cast<std::uint32_t>(entries_.size() - 1);
}

void LicenceIndex::setDigest(std::string_view ExternalID, const LicenceDigest& digest) {
  const std::uint32_t at = find(ExternalID);
  if (at != kEmpty) entries_[at].digest = digest;
}

void LicenceIndex::restore(Entry& entry, const std::string_view* id, const std::string_view* name,
                           const std::string_view* fields) {
  // The five texts are stored anew side by side; the old ones stay unused in the arena (this
  // happens once per record the run creates, or updates while it keeps field values).
  const std::string_view texts[5] = {text(entry, 0), id != nullptr ? *id : text(entry, 1),
                                     name != nullptr ? *name : text(entry, 2), text(entry, 3),
                                     fields != nullptr ? *fields : text(entry, 4)};
  entry.texts = store({texts[0], texts[1], texts[2], texts[3], texts[4]});
  for (int i = 0; i < 5; ++i) entry.sizes[i] = static_cast<std::uint32_t>(texts[i].size());
}

void LicenceIndex::setNames(std::string_view ExternalID, std::string_view id,
                            std::string_view name) {
  const std::uint32_t at = find(ExternalID);
  if (at != kEmpty) restore(entries_[at], &id, &name, nullptr);
}

void LicenceIndex::keepFieldValues() {
  if (!fieldStore_) fieldStore_ = std::make_unique<LoadedFieldStore>();
}

void LicenceIndex::setFields(std::string_view ExternalID, std::string_view fields) {
  const std::uint32_t at = find(ExternalID);
  if (at != kEmpty) restore(entries_[at], nullptr, nullptr, &fields);
}

void LicenceIndex::forEachUnmet(
    const std::function<void(std::string_view, std::string_view, std::string_view)>& each) const {
  for (const Entry& entry : entries_) {
    if (!entry.met) each(text(entry, 0), text(entry, 1), text(entry, 2));
  }
}

bool searchSF(Session& sfClient, std::string_view Table, bool withMappedFields,
              LicenceIndex& index) {
  return sfRequest(sfClient, licenceQuery(Table, withMappedFields), [&](const Record& record) {
    Licence licence = licenceOf(record, withMappedFields);
    if (index.keepsFieldValues()) licence.fields = index.fieldStore().encode(record);
    index.add(record.text("ExternalId__c"), licence);
  });
}

}  // namespace seatrelay::salesforce

// The documents written to the fake search index, keyed by their decoded id, with the version
// and sequence numbers Elasticsearch would give them and what the index made of each. Thread-
// safe; readers get copies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace seatrelay::sandbox {

struct StoredDocument {
  std::string id;
  std::int64_t version = 0;  // 1 when created, +1 on each replacement
  std::int64_t seqNo = 0;    // 0, 1, ... over all writes to the index
  std::string source;        // the JSON body exactly as received
  // What the index keeps of each field, by path ("unitPrice" holds 12 of 12.5 when the field
  // is a long; a date its milliseconds since 1970), and the fields whose value was left out.
  std::map<std::string, std::vector<json::Value>> fields;
  std::vector<std::string> ignored;
};

class DocumentStore {
 public:
  // Creates or replaces document `id`; the result tells which (version 1 means created). A
  // document created again after a removal goes on from the removed one's version.
  StoredDocument put(std::string id, std::string source,
                     std::map<std::string, std::vector<json::Value>> fields = {},
                     std::vector<std::string> ignored = {});
  // Removes document `id`; the removed document with its new version and sequence number, or
  // nothing when there is no such document.
  std::optional<StoredDocument> remove(std::string_view id);

  std::optional<StoredDocument> get(std::string_view id) const;
  // Every document, ordered by id.
  std::vector<StoredDocument> all() const;
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, StoredDocument, std::less<>> documents_;
  std::map<std::string, std::int64_t, std::less<>> removedVersions_;
  std::int64_t nextSeqNo_ = 0;
};

}  // namespace seatrelay::sandbox

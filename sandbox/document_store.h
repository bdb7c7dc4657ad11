// The documents written to the fake search index, keyed by their decoded id, with the version
// and sequence numbers Elasticsearch would give them. Thread-safe; readers get copies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seatrelay::sandbox {

struct StoredDocument {
  std::string id;
  std::int64_t version = 0;  // 1 when created, +1 on each replacement
  std::int64_t seqNo = 0;    // 0, 1, ... over all writes to the index
  std::string source;        // the JSON body exactly as received
};

class DocumentStore {
 public:
  // Creates or replaces document `id`; the result tells which (version 1 means created).
  StoredDocument put(std::string id, std::string source);

  std::optional<StoredDocument> get(std::string_view id) const;
  // Every document, ordered by id.
  std::vector<StoredDocument> all() const;
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, StoredDocument, std::less<>> documents_;
  std::int64_t nextSeqNo_ = 0;
};

}  // namespace seatrelay::sandbox

// Writes to the fake index: creation from a template, the document walk, the store.
#include "search_index.h"

#include <utility>

#include "document_indexer.h"

namespace seatrelay::sandbox {

void SearchIndex::create() {
  exists_ = true;
  mapping_ = FieldMapping{};
  settings_.clear();
  if (const std::optional<IndexTemplate> matching = templates_.matching(name_)) {
    mapping_ = matching->mapping;
    settings_ = matching->settings;
  }
}

SearchIndex::Written SearchIndex::write(const std::string& id, std::string source,
                                        const json::Value& document, WriteMode mode) {
  std::lock_guard lock(mutex_);
  if (!exists_) create();
  const std::optional<StoredDocument> existing = documents_.get(id);
  if (mode == WriteMode::Create) {
    if (existing) {
      SearchFailure conflict = searchFailure(
          409, "version_conflict_engine_exception",
          "[" + id + "]: version conflict, document already exists (current version [" +
              std::to_string(existing->version) + "])");
      conflict.details = {{"index_uuid", "sandbox-index-uuid"}, {"shard", "0"}, {"index", name_}};
      return {std::move(conflict), {}, false};
    }
  }
  IndexingRules rules;
  rules.refuseMalformed = refuseMalformed_;
  rules.ignoreMalformed = settings_.count("index.mapping.ignore_malformed") > 0 &&
                          settings_.at("index.mapping.ignore_malformed") == "true";
  rules.coerce = settings_.count("index.mapping.coerce") == 0 ||
                 settings_.at("index.mapping.coerce") != "false";
  IndexedDocument indexed = indexDocument(mapping_, source, document, id, rules);
  if (indexed.refusal) return {std::move(indexed.refusal), {}, false};
  if (indexed.mapping) mapping_ = std::move(*indexed.mapping);
  return {
      std::nullopt,
      documents_.put(id, std::move(source), std::move(indexed.fields), std::move(indexed.ignored)),
      !existing.has_value()};
}

std::optional<StoredDocument> SearchIndex::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  return documents_.remove(id);
}

bool SearchIndex::exists() const {
  std::lock_guard lock(mutex_);
  return exists_;
}

std::optional<FieldMapping> SearchIndex::mapping() const {
  std::lock_guard lock(mutex_);
  if (!exists_) return std::nullopt;
  return mapping_;
}

std::map<std::string, std::string> SearchIndex::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void SearchIndex::drop() {
  std::lock_guard lock(mutex_);
  exists_ = false;
  mapping_ = FieldMapping{};
  settings_.clear();
  documents_.clear();
}

}  // namespace seatrelay::sandbox

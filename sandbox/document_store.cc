// In-memory document store of the fake search index.
#include "document_store.h"

#include <utility>

namespace seatrelay::sandbox {

StoredDocument DocumentStore::put(std::string id, std::string source,
                                  std::map<std::string, std::vector<json::Value>> fields,
                                  std::vector<std::string> ignored) {
  std::lock_guard lock(mutex_);
  const auto removed = removedVersions_.find(id);
  const auto [it, created] = documents_.try_emplace(id);
  StoredDocument& document = it->second;
  if (created && removed != removedVersions_.end()) {
    document.version = removed->second;
    removedVersions_.erase(removed);
  }
  document.id = std::move(id);
  document.version += 1;
  document.seqNo = nextSeqNo_++;
  document.source = std::move(source);
  document.fields = std::move(fields);
  document.ignored = std::move(ignored);
  return document;
}

std::optional<StoredDocument> DocumentStore::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  const auto found = documents_.find(id);
  if (found == documents_.end()) return std::nullopt;
  StoredDocument removed = std::move(found->second);
  documents_.erase(found);
  removed.version += 1;
  removed.seqNo = nextSeqNo_++;
  removedVersions_[removed.id] = removed.version;
  return removed;
}

std::optional<StoredDocument> DocumentStore::get(std::string_view id) const {
  std::lock_guard lock(mutex_);
  const auto found = documents_.find(id);
  if (found == documents_.end()) return std::nullopt;
  return found->second;
}

std::vector<StoredDocument> DocumentStore::all() const {
  std::lock_guard lock(mutex_);
  std::vector<StoredDocument> documents;
  documents.reserve(documents_.size());
  for (const auto& [id, document] : documents_) documents.push_back(document);
  return documents;
}

std::size_t DocumentStore::size() const {
  std::lock_guard lock(mutex_);
  return documents_.size();
}

void DocumentStore::clear() {
  std::lock_guard lock(mutex_);
  documents_.clear();
  removedVersions_.clear();
  nextSeqNo_ = 0;
}

}  // namespace seatrelay::sandbox

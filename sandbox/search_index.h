// The one index of the fake Elasticsearch cluster: created by its first write, with the
// mapping and settings of the index template of highest priority whose pattern matches its
// name; its mapping grown by every document it accepts; its documents. Thread-safe: a write
// reads and grows the mapping and stores the document as one step.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "document_store.h"
#include "index_mapping.h"
#include "index_templates.h"
#include "search_failure.h"

namespace seatrelay::sandbox {

class SearchIndex {
 public:
  // `refuseMalformed`: refuse a document with a value its field cannot index (Elasticsearch's
  // behaviour), rather than store it with the value left out.
  SearchIndex(std::string name, bool refuseMalformed, const IndexTemplates& templates)
      : name_(std::move(name)), refuseMalformed_(refuseMalformed), templates_(templates) {}

  const std::string& name() const { return name_; }

  // Index: create or replace; Create: only create (409 when the document exists).
  enum class WriteMode { Index, Create };
  struct Written {
    std::optional<SearchFailure> failure;  // set: nothing was written
    StoredDocument document;
    bool created = false;  // false: an existing document was replaced
  };
  // Indexes the JSON object `source` (which `document` holds, parsed) under `id`, creating the
  // index first if it does not exist yet.
  Written write(const std::string& id, std::string source, const json::Value& document,
                WriteMode mode);
  // Removes document `id`; nothing when it does not exist.
  std::optional<StoredDocument> remove(const std::string& id);

  bool exists() const;
  // The mapping, or nothing while the index does not exist.
  std::optional<FieldMapping> mapping() const;
  // The index settings from its template, "index.number_of_shards" -> "1".
  std::map<std::string, std::string> settings() const;
  // Deletes the index: its documents, mapping and settings.
  void drop();

  DocumentStore& documents() { return documents_; }
  const DocumentStore& documents() const { return documents_; }

 private:
  void create();  // requires mutex_

  std::string name_;
  bool refuseMalformed_;
  const IndexTemplates& templates_;
  mutable std::mutex mutex_;
  bool exists_ = false;
  FieldMapping mapping_;
  std::map<std::string, std::string> settings_;
  DocumentStore documents_;
};

}  // namespace seatrelay::sandbox

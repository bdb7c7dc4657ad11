// Indexing one document against an index's mapping, as Elasticsearch's document parser does:
// each value goes to the field its path names; a new field is mapped by the dynamic rules
// (a string by date detection, else text with a keyword sub-field; an integer long, a fraction
// float, true/false boolean, an object object; an array by its first value; null nothing); a
// value its field cannot index refuses the whole document with Elasticsearch's 400, and a
// refused document changes nothing in the mapping.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index_mapping.h"
#include "platform/json.h"
#include "search_failure.h"

namespace seatrelay::sandbox {

struct IndexingRules {
  // False: a value that cannot be indexed is left out (as with ignore_malformed) and the
  // document kept; true: the document is refused, as Elasticsearch refuses it.
  bool refuseMalformed = true;
  // The index settings index.mapping.ignore_malformed and index.mapping.coerce.
  bool ignoreMalformed = false;
  bool coerce = true;
};

struct IndexedDocument {
  std::optional<SearchFailure> refusal;  // set: the document is refused, nothing else is set
  // The mapping with the fields this document added; nothing when it added none.
  std::optional<FieldMapping> mapping;
  // What the index keeps, by field path ("unitPrice", "name.keyword"): a long 12 of 12.5, a
  // date its milliseconds since 1970...
  std::map<std::string, std::vector<json::Value>> fields;
  // The fields with a value left out: ignore_malformed, ignore_above, or a value that cannot
  // be indexed when refuseMalformed is false.
  std::vector<std::string> ignored;
};

// Indexes the JSON object `source` (already known to parse as `document`) under `id`.
IndexedDocument indexDocument(const FieldMapping& mapping, std::string_view source,
                              const json::Value& document, const std::string& id,
                              const IndexingRules& rules);

// The field a new value is given by the dynamic rules and the root's date_detection,
// numeric_detection and dynamic_date_formats; nothing for null (and an empty array).
std::optional<FieldMapping> dynamicField(const FieldMapping& root, const json::Value& value);

}  // namespace seatrelay::sandbox

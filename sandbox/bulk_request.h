// The body of a _bulk request read as Elasticsearch's bulk parser reads it: NDJSON, each line
// ended by "\n" (the last one too), an action line ({"index":{"_index":..,"_id":..}}, "create",
// "update" or "delete") followed, except for delete, by its source line; blank lines passed
// over. A malformed body is refused as a whole with Elasticsearch's 400.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search_failure.h"

namespace seatrelay::sandbox {

enum class BulkAction { Index, Create, Update, Delete };

// "index", "create", "update", "delete".
std::string_view actionName(BulkAction action);

struct BulkItem {
  BulkAction action = BulkAction::Index;
  std::string index;              // the action's "_index", else the index of the path
  std::optional<std::string> id;  // none: the index makes one up (index and create only)
  std::string source;             // the line after the action ("\r" before "\n" trimmed)
};

struct BulkRequest {
  std::vector<BulkItem> items;
  // Actions of another name, which Elasticsearch 8 passes over with a deprecation warning.
  std::vector<std::string> unsupportedActions;
  std::optional<SearchFailure> failure;  // set: the whole request is refused
};

// Reads `body`; `pathIndex` is the index of /<index>/_bulk, empty for /_bulk. Besides a
// malformed line, the request is refused when it holds no item ("no requests added"), an item
// without index, or a delete or update without id ("Validation Failed: 1: ..;2: ..;").
BulkRequest parseBulk(std::string_view body, const std::string& pathIndex);

}  // namespace seatrelay::sandbox

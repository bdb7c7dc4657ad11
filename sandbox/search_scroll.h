// A scroll the fake Elasticsearch keeps open: the documents as they stood when it was opened,
// as a search context holds them, and where the next page starts.
#pragma once

#include <cstddef>
#include <vector>

#include "document_store.h"

namespace seatrelay::sandbox {

struct OpenScroll {
  std::vector<StoredDocument> documents;
  std::size_t next = 0;
  std::size_t size = 10;
  bool source = true;
  bool sortedByDoc = false;
};

}  // namespace seatrelay::sandbox

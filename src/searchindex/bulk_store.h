// Document writes in bulk: Elasticsearch's _bulk API takes many index actions in one request,
// each with its own result. The documents are byte for byte those of the single writes; only
// how they travel changes. Any failure, of the request or of one document, stops the run as a
// failed single write does. The prune's deletes travel the same way, but a refused delete stops
// nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "searchindex/document_store.h"

namespace seatrelay::searchindex {

// The most documents and the most request body bytes one _bulk request carries.
inline constexpr std::size_t kMaxBulkDocuments = 1000;
inline constexpr std::size_t kMaxBulkBytes = std::size_t{8} * 1024 * 1024;

// One document of a bulk write: its id (the subscription key) and its JSON text.
struct BulkDocument {
  std::string key;
  std::string json;
};

// The two NDJSON lines of one document: {"index":{"_index":<index>,"_id":<key>}} and the
// document, each ending with a newline.
std::string bulkLines(std::string_view index, const BulkDocument& document);

// Writes `documents` in order with POST {url}/_bulk (Content-Type application/x-ndjson), as
// many requests as kMaxBulkDocuments and kMaxBulkBytes ask for (a document larger than the
// byte limit goes alone). A request that fails stops the run with the failed-write lines
// naming the _bulk address and its status; a document the index refuses stops it with the
// same lines naming that document's address (its key) and its status, then its error.
// Returns when every document is written.
void writeDocumentsInBulk(platform::HttpClient& http, const IndexTarget& target,
                          std::vector<BulkDocument> documents);

// Deletes the documents `ids` of the target's index with _bulk delete actions,
// kMaxBulkDocuments a request, and returns the ids the index deleted. An id already gone
// ("not_found") is neither deleted nor an error. Any other refusal, of one document or of a
// whole request, is one error line naming it; nothing stops.
std::vector<std::string> deleteDocumentsInBulk(platform::HttpClient& http,
                                               const IndexTarget& target,
                                               const std::vector<std::string>& ids);

}  // namespace seatrelay::searchindex

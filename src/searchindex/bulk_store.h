// Document writes in bulk: Elasticsearch's _bulk API takes many index actions in one request,
// each with its own result. The documents are byte for byte those of the single writes; only
// how they travel changes. Any failure, of the request or of one document, stops the run as a
// failed single write does. The prune's deletes travel the same way, but a refused delete stops
// nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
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

// How the writer waits before sending refused items again; sleepFor() outside tests, which
// ends early when the run is asked to stop.
using Pause = std::function<void(std::chrono::milliseconds)>;
void sleepFor(std::chrono::milliseconds wait);

// Writes `documents` in order with POST {url}/_bulk (Content-Type application/x-ndjson), as
// many requests as kMaxBulkDocuments and kMaxBulkBytes ask for (a document larger than the
// byte limit goes alone). A request that fails stops the run with the failed-write lines
// naming the _bulk address and its status; a document the index refuses stops it with the
// same lines naming that document's address (its key) and its status, then its error.
// Documents refused with 429 (an overloaded cluster rejects single items, Elastic's guidance is
// to send them again with exponential backoff) are sent again, those only, in one request,
// after 1 s, 2 s, 4 s... (platform::retryWait without jitter, `pause` waiting), at most
// target.itemResends times, each resend with one warning line naming the count; when the
// resends run out they stop the run like any refused document. Returns when every document is
// written.
void writeDocumentsInBulk(platform::HttpClient& http, const IndexTarget& target,
                          std::vector<BulkDocument> documents, const Pause& pause = sleepFor);

// Deletes the documents `ids` of the target's index with _bulk delete actions,
// kMaxBulkDocuments a request, and returns the ids the index deleted. An id already gone
// ("not_found") is neither deleted nor an error. Any other refusal, of one document or of a
// whole request, is one error line naming it; nothing stops.
std::vector<std::string> deleteDocumentsInBulk(platform::HttpClient& http,
                                               const IndexTarget& target,
                                               const std::vector<std::string>& ids);

}  // namespace seatrelay::searchindex

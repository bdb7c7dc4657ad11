// Batching by count and size, and the per-item reading of a _bulk answer: Elasticsearch
// answers 200 with "errors": true when some items failed, so each item's status is looked at.
#include "searchindex/bulk_store.h"

#include "config/settings.h"
#include "platform/json.h"
#include "platform/log.h"

namespace seatrelay::searchindex {
namespace {

using platform::console;

bool isSuccess(long status) { return status >= 200 && status <= 299; }

// The failed-write stop: the two error lines and the configuration-error line.
[[noreturn]] void stopOnFailedWrite(const std::string& url, long status, std::string_view body) {
  console().errorf("Pendant la requete POST vers '%v' code de retour HTTP : %v\n", url, status);
  console().error(body);
  config::printHelpError();
}

void sendBatch(platform::HttpClient& http, const IndexTarget& target,
               const std::vector<const BulkDocument*>& batch, std::string body) {
  const std::string url = target.url + "/_bulk";
  auto answer = http.send({.method = "POST",
                           .url = url,
                           .headers = {{"Content-Type", "application/x-ndjson"},
                                       {"Authorization", target.authorization}},
                           .body = std::move(body),
                           // Index actions with ids: sent again, they write the same documents.
                           .repeat = platform::Repeat::Safe,
                           .purpose = "the bulk document write"});
  if (!answer) console().fatal(answer.error());
  if (!isSuccess(answer->status)) stopOnFailedWrite(url, answer->status, answer->body);
  const auto parsed = json::parse(answer->body);
  const json::Value* items = parsed ? parsed->find("items") : nullptr;
  const json::Array* results = items != nullptr ? items->asArray() : nullptr;
  if (results == nullptr || results->size() != batch.size()) {
    console().error("the _bulk answer does not hold one result per document");
    stopOnFailedWrite(url, answer->status, answer->body);
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const json::Value* action = (*results)[i].find("index");
    const json::Value* status = action != nullptr ? action->find("status") : nullptr;
    const long itemStatus = status != nullptr ? static_cast<long>(status->asInt().value_or(0)) : 0;
    if (isSuccess(itemStatus)) continue;
    const json::Value* error = action != nullptr ? action->find("error") : nullptr;
    stopOnFailedWrite(documentURL(target, batch[i]->key), itemStatus,
                      error != nullptr ? json::write(*error) : json::write((*results)[i]));
  }
}

}  // namespace

std::string bulkLines(std::string_view index, const BulkDocument& document) {
  std::string lines = R"({"index":{"_index":)";
  json::appendString(lines, index);
  lines += R"(,"_id":)";
  json::appendString(lines, document.key);
  lines += "}}\n";
  lines += document.json;
  lines += '\n';
  return lines;
}

void writeDocumentsInBulk(platform::HttpClient& http, const IndexTarget& target,
                          const std::vector<BulkDocument>& documents) {
  std::vector<const BulkDocument*> batch;
  std::string body;
  for (const BulkDocument& document : documents) {
    std::string lines = bulkLines(target.index, document);
    const bool full = batch.size() == kMaxBulkDocuments ||
                      (!batch.empty() && body.size() + lines.size() > kMaxBulkBytes);
    if (full) {
      sendBatch(http, target, batch, std::move(body));
      batch.clear();
      body.clear();
    }
    batch.push_back(&document);
    body += lines;
  }
  if (!batch.empty()) sendBatch(http, target, batch, std::move(body));
}

}  // namespace seatrelay::searchindex

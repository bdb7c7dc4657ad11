// Batching by count and size, and the per-item reading of a _bulk answer: Elasticsearch
// answers 200 with "errors": true when some items failed, so each item's status is looked at.
#include "searchindex/bulk_store.h"

#include <functional>
#include <optional>

#include "platform/json.h"
#include "platform/json_reader.h"
#include "platform/log.h"

namespace seatrelay::searchindex {
namespace {

using platform::console;

// Reads the "items" of a _bulk answer one at a time, handing each to `each` (when given) as a
// tree of its own, so that the answer of a thousand documents is never held as a tree. The
// number of items; nullopt when the answer is not a JSON object with one "items" array.
std::optional<std::size_t> readItems(
    std::string_view body, const std::function<void(std::size_t, const json::Value&)>& each) {
  json::Reader reader(body);
  if (reader.next() != json::Token::BeginObject) return std::nullopt;
  std::optional<std::size_t> count;
  json::Token token = reader.next();
  for (; token == json::Token::Name; token = reader.next()) {
    const bool isItems = reader.text() == "items";
    token = reader.next();
    if (!isItems) {
      if (!reader.skipRest(token)) return std::nullopt;
      continue;
    }
    if (count || token != json::Token::BeginArray) return std::nullopt;
    count = 0;
    for (token = reader.next(); token != json::Token::EndArray; token = reader.next()) {
      if (each) {
        json::Value item;
        if (!json::readValue(reader, token, item)) return std::nullopt;
        each(*count, item);
      } else if (!reader.skipRest(token)) {
        return std::nullopt;
      }
      ++*count;
    }
  }
  if (token != json::Token::EndObject || reader.next() != json::Token::End) return std::nullopt;
  return count;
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
  if (!platform::isSuccess(answer->status))
    stopOnFailedWrite(target, url, answer->status, answer->body);
  // The items are counted first, then looked at one by one.
  const std::optional<std::size_t> results = readItems(answer->body, nullptr);
  if (results != batch.size()) {
    console().error("the _bulk answer does not hold one result per document");
    stopOnFailedWrite(target, url, answer->status, answer->body);
  }
  readItems(answer->body, [&](std::size_t i, const json::Value& item) {
    const json::Value* action = item.find("index");
    const json::Value* status = action != nullptr ? action->find("status") : nullptr;
    const long itemStatus = status != nullptr ? static_cast<long>(status->asInt().value_or(0)) : 0;
    if (platform::isSuccess(itemStatus)) return;
    const json::Value* error = action != nullptr ? action->find("error") : nullptr;
    stopOnFailedWrite(target, documentURL(target, batch[i]->key), itemStatus,
                      error != nullptr ? json::write(*error) : json::write(item));
  });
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
                          std::vector<BulkDocument> documents) {
  // Room for the documents still to send (up to a request's limit), so that the body is not
  // grown, and copied, as it fills; each document's own text is released once copied.
  constexpr std::size_t kActionBytes = 64;  // the action line but the key
  const auto roomFrom = [&](std::size_t first) {
    std::size_t bytes = 0;
    for (std::size_t i = first; i < documents.size() && i < first + kMaxBulkDocuments; ++i) {
      bytes += documents[i].json.size() + documents[i].key.size() + kActionBytes;
      if (bytes >= kMaxBulkBytes) return kMaxBulkBytes;
    }
    return bytes;
  };
  std::vector<const BulkDocument*> batch;
  std::string body;
  body.reserve(roomFrom(0));
  for (std::size_t i = 0; i < documents.size(); ++i) {
    BulkDocument& document = documents[i];
    std::string lines = bulkLines(target.index, document);
    const bool full = batch.size() == kMaxBulkDocuments ||
                      (!batch.empty() && body.size() + lines.size() > kMaxBulkBytes);
    if (full) {
      sendBatch(http, target, batch, std::move(body));
      batch.clear();
      body = std::string();
      body.reserve(roomFrom(i));
    }
    document.json = std::string();
    batch.push_back(&document);
    body += lines;
  }
  if (!batch.empty()) sendBatch(http, target, batch, std::move(body));
}

namespace {

// Sends one request of delete actions and adds to `deleted` the ids the index deleted.
void sendDeletes(platform::HttpClient& http, const IndexTarget& target,
                 const std::vector<const std::string*>& batch, std::string body,
                 std::vector<std::string>& deleted) {
  auto answer = http.send({.method = "POST",
                           .url = target.url + "/_bulk",
                           .headers = {{"Content-Type", "application/x-ndjson"},
                                       {"Authorization", target.authorization}},
                           .body = std::move(body),
                           // Deleting what is gone changes nothing.
                           .repeat = platform::Repeat::Safe,
                           .purpose = "the bulk document delete"});
  if (!answer || !platform::isSuccess(answer->status)) {
    console().error("Document deletes refused by the index (" + std::to_string(batch.size()) +
                    " documents): " +
                    (answer ? "status " + std::to_string(answer->status) + ": " + answer->body
                            : answer.error()));
    return;
  }
  const std::optional<std::size_t> results = readItems(answer->body, nullptr);
  if (results != batch.size()) {
    console().error("Document deletes: the _bulk answer does not hold one result per document");
    return;
  }
  (void)readItems(answer->body, [&](std::size_t i, const json::Value& item) {
    const json::Value* action = item.find("delete");
    const json::Value* status = action != nullptr ? action->find("status") : nullptr;
    const json::Value* result = action != nullptr ? action->find("result") : nullptr;
    const long itemStatus = status != nullptr ? static_cast<long>(status->asInt().value_or(0)) : 0;
    const std::string outcome = result != nullptr ? result->text() : "";
    if (platform::isSuccess(itemStatus) && outcome == "deleted") {
      deleted.push_back(*batch[i]);
      return;
    }
    if (itemStatus == 404 && outcome == "not_found") return;  // gone already
    const json::Value* error = action != nullptr ? action->find("error") : nullptr;
    std::string id;
    json::appendString(id, *batch[i]);
    console().error("Document delete refused by the index: " + id + " (status " +
                    std::to_string(itemStatus) +
                    "): " + (error != nullptr ? json::write(*error) : json::write(item)));
  });
}

}  // namespace

std::vector<std::string> deleteDocumentsInBulk(platform::HttpClient& http,
                                               const IndexTarget& target,
                                               const std::vector<std::string>& ids) {
  std::vector<std::string> deleted;
  std::vector<const std::string*> batch;
  std::string body;
  for (const std::string& id : ids) {
    body += R"({"delete":{"_index":)";
    json::appendString(body, target.index);
    body += R"(,"_id":)";
    json::appendString(body, id);
    body += "}}\n";
    batch.push_back(&id);
    if (batch.size() == kMaxBulkDocuments) {
      sendDeletes(http, target, batch, std::move(body), deleted);
      batch.clear();
      body = std::string();
    }
  }
  if (!batch.empty()) sendDeletes(http, target, batch, std::move(body), deleted);
  return deleted;
}

}  // namespace seatrelay::searchindex

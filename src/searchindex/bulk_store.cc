// Batching by count and size, and the per-item reading of a _bulk answer: Elasticsearch
// answers 200 with "errors": true when some items failed, so each item's status is looked at.
#include "searchindex/bulk_store.h"

#include <charconv>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/json.h"
#include "platform/json_reader.h"
#include "platform/log.h"
#include "platform/retry_http_client.h"
#include "platform/run_stop.h"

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

// "1.0 s": a wait as the warning lines show it.
std::string waitText(std::chrono::milliseconds wait) {
  char buffer[32];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(wait.count()) / 1000.0,
                    std::chars_format::fixed, 1);
  return std::string(buffer, ec == std::errc() ? end : buffer) + " s";
}

// One batch: its documents, and the body holding their lines, document i's from starts[i] to
// starts[i + 1].
struct Batch {
  std::vector<const BulkDocument*> documents;
  std::string body;
  std::vector<std::size_t> starts;
};

// The batch of the documents at `positions` of `batch`, their lines cut from `body`.
Batch resendBatch(const Batch& batch, const std::string& body,
                  const std::vector<std::size_t>& positions) {
  Batch resend;
  for (const std::size_t i : positions) {
    resend.starts.push_back(resend.body.size());
    resend.documents.push_back(batch.documents[i]);
    resend.body.append(body, batch.starts[i], batch.starts[i + 1] - batch.starts[i]);
  }
  resend.starts.push_back(resend.body.size());
  return resend;
}

void sendBatch(platform::HttpClient& http, const IndexTarget& target, Batch batch,
               const Pause& pause) {
  const std::string url = target.url + "/_bulk";
  for (int resent = 0;; ++resent) {
    const platform::HttpRequest request{
        .method = "POST",
        .url = url,
        .headers = {{"Content-Type", "application/x-ndjson"},
                    {"Authorization", target.authorization}},
        .body = std::move(batch.body),
        // Index actions with ids: sent again, they write the same documents.
        .repeat = platform::Repeat::Safe,
        .purpose = "the bulk document write"};
    auto answer = http.send(request);
    if (!answer) console().fatal(answer.error());
    if (!platform::isSuccess(answer->status))
      stopOnFailedWrite(target, url, answer->status, answer->body);
    // The items are counted first, then looked at one by one.
    const std::optional<std::size_t> results = readItems(answer->body, nullptr);
    if (results != batch.documents.size()) {
      console().error("the _bulk answer does not hold one result per document");
      stopOnFailedWrite(target, url, answer->status, answer->body);
    }
    // An overloaded cluster refuses single items with 429 (es_rejected_execution_exception)
    // while the others go through: while resends are left, those are sent again, alone. Any
    // other refusal, or a 429 once no resend is left, stops the run at that item.
    const bool mayResend = resent < target.itemResends;
    std::vector<std::size_t> rejected;
    std::string rejectedType;
    readItems(answer->body, [&](std::size_t i, const json::Value& item) {
      const json::Value* action = item.find("index");
      const json::Value* status = action != nullptr ? action->find("status") : nullptr;
      const long itemStatus =
          status != nullptr ? static_cast<long>(status->asInt().value_or(0)) : 0;
      if (platform::isSuccess(itemStatus)) return;
      const json::Value* error = action != nullptr ? action->find("error") : nullptr;
      if (itemStatus == 429 && mayResend) {
        if (rejected.empty() && error != nullptr) {
          if (const json::Value* type = error->find("type")) rejectedType = type->text();
        }
        rejected.push_back(i);
        return;
      }
      stopOnFailedWrite(target, documentURL(target, batch.documents[i]->key), itemStatus,
                        error != nullptr ? json::write(*error) : json::write(item));
    });
    if (rejected.empty()) return;
    const std::chrono::milliseconds wait =
        platform::retryWait(resent + 1, {}, 0.0, std::chrono::system_clock::now());
    console().warn("Resending " + std::to_string(rejected.size()) +
                   (rejected.size() == 1 ? " document" : " documents") +
                   " the index refused with status 429" +
                   (rejectedType.empty() ? "" : " (" + rejectedType + ")") + " at " +
                   platform::addressForMessage(url) + ": attempt " + std::to_string(resent + 2) +
                   " of " + std::to_string(target.itemResends + 1) + " in " + waitText(wait));
    batch = resendBatch(batch, *request.body, rejected);
    pause(wait);
  }
}

}  // namespace

void sleepFor(std::chrono::milliseconds wait) { platform::waitUnlessStopped(wait); }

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
                          std::vector<BulkDocument> documents, const Pause& pause) {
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
  Batch batch;
  batch.body.reserve(roomFrom(0));
  const auto send = [&] {
    batch.starts.push_back(batch.body.size());
    sendBatch(http, target, std::move(batch), pause);
    batch = Batch{};
  };
  for (std::size_t i = 0; i < documents.size(); ++i) {
    BulkDocument& document = documents[i];
    std::string lines = bulkLines(target.index, document);
    const bool full =
        batch.documents.size() == kMaxBulkDocuments ||
        (!batch.documents.empty() && batch.body.size() + lines.size() > kMaxBulkBytes);
    if (full) {
      send();
      batch.body.reserve(roomFrom(i));
    }
    document.json = std::string();
    batch.documents.push_back(&document);
    batch.starts.push_back(batch.body.size());
    batch.body += lines;
  }
  if (!batch.documents.empty()) send();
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

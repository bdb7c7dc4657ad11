// The fake Elasticsearch's _bulk route: one answer item per action, in order, each carried out
// as the single-document routes would carry it out (same store, same mapping), or answered by
// an item fault; "errors" is true when any item failed, and the answer is still 200.
#include "search_service.h"

#include <chrono>

namespace seatrelay::sandbox {
namespace {

// The deprecation warning Elasticsearch 8 sends for an action it passes over.
std::string unsupportedWarning(const std::string& action) {
  std::string warning = "299 Elasticsearch-";
  warning += kElasticsearchVersion;
  warning += "-sandbox \"Unsupported action: [";
  warning += action;
  warning +=
      "]. Supported values are [create], [delete], [index], and [update]. Unsupported actions "
      "are currently accepted but will be rejected in a future version.\"";
  return warning;
}

// The "_shards" of an item: a primary and a replica, of which the one node wrote one.
json::Object shards(bool wrote) {
  return json::Object{{"total", wrote ? 2 : 0}, {"successful", wrote ? 1 : 0}, {"failed", 0}};
}

json::Object itemError(const BulkItem& item, const std::string& id, const SearchFailure& failure) {
  json::Object result{{"_index", item.index}};
  if (!id.empty()) result.emplace_back("_id", id);
  result.emplace_back("status", failure.status);
  result.emplace_back("error", errorObject(failure));
  return result;
}

json::Object itemResult(const std::string& index, const StoredDocument& document,
                        std::string_view result, int status) {
  return json::Object{{"_index", index},
                      {"_id", document.id},
                      {"_version", json::Value(document.version)},
                      {"result", result},
                      {"_shards", shards(result != "noop")},
                      {"_seq_no", json::Value(document.seqNo)},
                      {"_primary_term", 1},
                      {"status", status}};
}

SearchFailure withShard(SearchFailure failure, const std::string& index) {
  failure.details = {{"index_uuid", "sandbox-index-uuid"}, {"shard", "0"}, {"index", index}};
  return failure;
}

// `changes` merged into `target`, objects member by member as a partial update merges them.
bool merge(json::Object& target, const json::Object& changes) {
  bool changed = false;
  for (const auto& [name, value] : changes) {
    json::Value* existing = nullptr;
    for (auto& [key, member] : target) {
      if (key == name) existing = &member;
    }
    if (existing != nullptr && existing->asObject() != nullptr && value.asObject() != nullptr) {
      changed = merge(*existing->asObject(), *value.asObject()) || changed;
    } else if (existing == nullptr) {
      target.emplace_back(name, value);
      changed = true;
    } else if (json::write(*existing) != json::write(value)) {
      *existing = value;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void SearchService::bulk(const Call& call, httplib::Response& response) {
  const auto started = std::chrono::steady_clock::now();
  const std::optional<Principal> who = authenticate(call, response);
  if (!who || !acceptedBody(call, true, response)) return;
  const std::string pathIndex = call.path.substr(0, 6) == "/_bulk" ? "" : scenario_.index;
  const BulkRequest request = parseBulk(call.request.body, pathIndex);
  if (request.failure) return answerFailure(response, *request.failure);
  for (const std::string& action : request.unsupportedActions) {
    response.set_header("Warning", unsupportedWarning(action));
  }
  bool errors = false;
  json::Array items;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    json::Object item = bulkItem(request.items[i], i + 1, *who);
    errors = errors || item.front().second.find("error") != nullptr;
    items.emplace_back(std::move(item));
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  answerJson(response, 200,
             json::Object{{"errors", errors},
                          {"took", json::Value(static_cast<std::int64_t>(took.count()))},
                          {"items", std::move(items)}});
}

std::optional<BulkItemFault> SearchService::itemFault(const BulkItem& item, std::size_t position) {
  std::lock_guard lock(faultsMutex_);
  for (auto& [fault, fired] : itemFaults_) {
    const bool matches = (fault.id.empty() || (item.id && *item.id == fault.id)) &&
                         (fault.nth == 0 || fault.nth == position);
    if (!matches || (fault.times > 0 && fired >= fault.times)) continue;
    ++fired;
    return fault;
  }
  // The n-th item is refused when n * share passes a whole number: the share, spread evenly.
  if (rejectedShare_ > 0) {
    const std::uint64_t n = ++bulkItems_;
    const auto whole = [&](std::uint64_t k) {
      return static_cast<std::uint64_t>(static_cast<double>(k) * rejectedShare_);
    };
    if (whole(n) > whole(n - 1)) return BulkItemFault{};  // 429 es_rejected_execution_exception
  }
  return std::nullopt;
}

json::Object SearchService::bulkItem(const BulkItem& item, std::size_t position,
                                     const Principal& who) {
  const std::string key(actionName(item.action));
  const bool writes = item.action == BulkAction::Index || item.action == BulkAction::Create;
  const std::string id = item.id ? *item.id : writes ? generatedID() : "";
  const auto fail = [&](const SearchFailure& failure) {
    return json::Object{{key, itemError(item, id, failure)}};
  };
  if (const std::optional<BulkItemFault> fault = itemFault(item, position)) {
    return fail(searchFailure(fault->status, fault->type, fault->reason));
  }
  if (item.index != scenario_.index) return fail(indexNotFound(item.index));
  if (!index_.exists() && item.action != BulkAction::Delete &&
      !grants(scenario_.privileges, "auto_configure")) {
    return fail(unauthorized("indices:admin/auto_create", who, item.index,
                             "auto_configure,create_index,manage,all"));
  }
  constexpr std::string_view kWanted[] = {"index", "create_doc", "index", "delete"};
  if (!grants(scenario_.privileges, kWanted[static_cast<int>(item.action)])) {
    return fail(unauthorized("indices:data/write/bulk[s]", who, item.index,
                             "create_doc,create,delete,index,write,all"));
  }
  if (item.action == BulkAction::Delete) {
    if (!index_.exists()) return fail(indexNotFound(item.index));
    if (const std::optional<StoredDocument> removed = index_.remove(id)) {
      return json::Object{{key, itemResult(item.index, *removed, "deleted", 200)}};
    }
    StoredDocument missing;
    missing.id = id;
    missing.version = 1;
    return json::Object{{key, itemResult(item.index, missing, "not_found", 404)}};
  }
  const auto source = json::parse(item.source);
  if (!source || source->asObject() == nullptr) {
    return fail(searchFailure(400, "mapper_parsing_exception", "failed to parse"));
  }
  json::Value document = *source;
  std::string text = item.source;
  if (item.action == BulkAction::Update) {
    const json::Value* doc = source->find("doc");
    if (source->find("script") != nullptr) {
      return fail(searchFailure(400, "illegal_argument_exception",
                                "the sandbox does not run update scripts"));
    }
    if (doc == nullptr || doc->asObject() == nullptr) {
      return fail(searchFailure(400, "action_request_validation_exception",
                                "Validation Failed: 1: script or doc is missing;"));
    }
    const json::Value* upsert = source->find("upsert");
    const json::Value* asUpsert = source->find("doc_as_upsert");
    const std::optional<StoredDocument> existing = index_.documents().get(id);
    if (existing) {
      document = json::parse(existing->source).value();
      if (!merge(*document.asObject(), *doc->asObject())) {
        return json::Object{{key, itemResult(item.index, *existing, "noop", 200)}};
      }
    } else if (asUpsert != nullptr && asUpsert->asBool() != nullptr && *asUpsert->asBool()) {
      document = *doc;
    } else if (upsert != nullptr && upsert->asObject() != nullptr) {
      document = *upsert;
    } else {
      return fail(withShard(
          searchFailure(404, "document_missing_exception", "[" + id + "]: document missing"),
          item.index));
    }
    text = json::write(document);
  }
  SearchIndex::Written written =
      index_.write(id, text, document,
                   item.action == BulkAction::Create ? SearchIndex::WriteMode::Create
                                                     : SearchIndex::WriteMode::Index);
  if (written.failure) return fail(*written.failure);
  return json::Object{
      {key, itemResult(item.index, written.document, written.created ? "created" : "updated",
                       written.created ? 201 : 200)}};
}

}  // namespace seatrelay::sandbox

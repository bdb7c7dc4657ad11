// The fake Elasticsearch's search, as far as listing an index goes: a match_all query (or none),
// `size` (at most the index's max_result_window, 10,000), `_source` true or false, sorted by
// `_doc` or not at all, and the scroll API over it: ?scroll= opens a scroll on the documents as
// they stand (a snapshot, as a search context is), POST /_search/scroll gives the next page, and
// DELETE /_search/scroll frees it. An unknown scroll id is Elasticsearch's 404
// search_context_missing_exception.
#include <algorithm>

#include "platform/encoding.h"
#include "search_service.h"

namespace seatrelay::sandbox {

namespace {

constexpr std::size_t kMaxResultWindow = 10000;
// Hits counted exactly up to this many, as track_total_hits does by default.
constexpr std::size_t kTrackedTotalHits = 10000;

// The search body as a JSON object (none: an empty one); nullopt when it does not read.
std::optional<json::Object> searchBody(const std::string& body) {
  if (body.empty()) return json::Object{};
  auto parsed = json::parse(body);
  if (!parsed || parsed->asObject() == nullptr) return std::nullopt;
  return *parsed->asObject();
}

const json::Value* member(const json::Object& object, std::string_view name) {
  for (const auto& [key, value] : object) {
    if (key == name) return &value;
  }
  return nullptr;
}

}  // namespace

json::Value SearchService::scrollPage(const std::string& scrollID, OpenScroll& scroll) {
  json::Array hits;
  const std::size_t end = std::min(scroll.documents.size(), scroll.next + scroll.size);
  for (std::size_t i = scroll.next; i < end; ++i) {
    const StoredDocument& document = scroll.documents[i];
    json::Object hit{{"_index", scenario_.index},
                     {"_id", document.id},
                     {"_score", scroll.sortedByDoc ? json::Value() : json::Value(1.0)}};
    if (scroll.source) hit.emplace_back("_source", json::parse(document.source).value());
    if (scroll.sortedByDoc) hit.emplace_back("sort", json::Array{json::Value(std::int64_t(i))});
    hits.emplace_back(std::move(hit));
  }
  scroll.next = end;
  const std::size_t total = scroll.documents.size();
  json::Object answer;
  if (!scrollID.empty()) answer.emplace_back("_scroll_id", scrollID);
  answer.emplace_back("took", 1);
  answer.emplace_back("timed_out", false);
  answer.emplace_back("_shards",
                      json::Object{{"total", 1}, {"successful", 1}, {"skipped", 0}, {"failed", 0}});
  answer.emplace_back(
      "hits",
      json::Object{
          {"total",
           json::Object{{"value", static_cast<std::int64_t>(std::min(total, kTrackedTotalHits))},
                        {"relation", total > kTrackedTotalHits ? "gte" : "eq"}}},
          {"max_score", scroll.sortedByDoc || total == 0 ? json::Value() : json::Value(1.0)},
          {"hits", std::move(hits)}});
  return answer;
}

void SearchService::search(const Call& call, httplib::Response& response) {
  const std::optional<Principal> who = authenticate(call, response);
  if (!who || !permitted(*who, "read", "indices:data/read/search", "read,all", response)) {
    return;
  }
  const std::optional<json::Object> body = searchBody(call.request.body);
  if (!body) {
    return answerFailure(
        response, searchFailure(400, "parsing_exception", "request body is not a JSON object"));
  }
  OpenScroll scroll;
  if (const json::Value* size = member(*body, "size")) {
    scroll.size = static_cast<std::size_t>(std::max<std::int64_t>(0, size->asInt().value_or(10)));
  }
  if (const json::Value* source = member(*body, "_source"); source && source->asBool()) {
    scroll.source = *source->asBool();
  }
  if (const json::Value* sort = member(*body, "sort")) {
    const json::Array* keys = sort->asArray();
    const bool byDoc = keys != nullptr && keys->size() == 1 && (*keys)[0].text() == "_doc";
    if (!byDoc) {
      return answerFailure(response, searchFailure(400, "illegal_argument_exception",
                                                   "the sandbox sorts by _doc only"));
    }
    scroll.sortedByDoc = true;
  }
  if (const json::Value* query = member(*body, "query")) {
    if (query->find("match_all") == nullptr) {
      return answerFailure(response, searchFailure(400, "illegal_argument_exception",
                                                   "the sandbox runs match_all queries only"));
    }
  }
  const bool scrolls = call.request.has_param("scroll");
  if (scrolls && scroll.size > kMaxResultWindow) {
    return answerFailure(
        response,
        searchFailure(400, "illegal_argument_exception",
                      "Batch size is too large, size must be less than or equal to: [10000] but "
                      "was [" +
                          std::to_string(scroll.size) +
                          "]. Scroll batch sizes cost as much memory as result windows so they "
                          "are controlled by the [index.max_result_window] index level setting."));
  }
  if (!index_.exists()) return answerFailure(response, indexNotFound(scenario_.index));
  scroll.documents = index_.documents().all();
  if (!scrolls) return answerJson(response, 200, scrollPage("", scroll));
  std::lock_guard lock(scrollsMutex_);
  const std::string id =
      platform::base64urlEncode("sandbox-scroll:" + std::to_string(++scrollsOpened_));
  auto open = std::make_unique<OpenScroll>(std::move(scroll));
  answerJson(response, 200, scrollPage(id, *open));
  scrolls_.emplace(id, std::move(open));
}

void SearchService::scroll(const Call& call, httplib::Response& response) {
  if (!authenticate(call, response)) return;
  const std::optional<json::Object> body = searchBody(call.request.body);
  const json::Value* given = body ? member(*body, "scroll_id") : nullptr;
  const std::string id =
      given != nullptr ? given->text() : call.request.get_param_value("scroll_id");
  std::lock_guard lock(scrollsMutex_);
  const auto open = scrolls_.find(id);
  if (open == scrolls_.end()) {
    return answerFailure(response, searchFailure(404, "search_context_missing_exception",
                                                 "No search context found for id [" + id + "]"));
  }
  answerJson(response, 200, scrollPage(id, *open->second));
}

void SearchService::clearScroll(const Call& call, httplib::Response& response) {
  if (!authenticate(call, response)) return;
  const std::optional<json::Object> body = searchBody(call.request.body);
  std::vector<std::string> ids;
  if (const json::Value* given = body ? member(*body, "scroll_id") : nullptr) {
    if (const json::Array* list = given->asArray()) {
      for (const json::Value& id : *list) ids.push_back(id.text());
    } else {
      ids.push_back(given->text());
    }
  }
  std::lock_guard lock(scrollsMutex_);
  std::int64_t freed = 0;
  for (const std::string& id : ids) freed += static_cast<std::int64_t>(scrolls_.erase(id));
  answerJson(response, freed > 0 || ids.empty() ? 200 : 404,
             json::Object{{"succeeded", true}, {"num_freed", freed}});
}

}  // namespace seatrelay::sandbox

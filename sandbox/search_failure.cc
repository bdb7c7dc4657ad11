// Elasticsearch's error bodies.
#include "search_failure.h"

#include <utility>

#include "router.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kJavaExceptions[] = {
    "illegal_argument_exception", "illegal_state_exception",   "number_format_exception",
    "date_time_parse_exception",  "x_content_parse_exception", "arithmetic_exception"};

bool isJavaException(std::string_view type) {
  for (std::string_view java : kJavaExceptions) {
    if (type == java) return true;
  }
  return false;
}

}  // namespace

SearchFailure searchFailure(int status, std::string type, std::string reason) {
  return SearchFailure{status, std::move(type), std::move(reason), {}, {}};
}

SearchFailure causedBy(SearchFailure failure, SearchFailure cause) {
  failure.causedBy = {std::move(cause)};
  return failure;
}

json::Object errorObject(const SearchFailure& failure) {
  json::Object object{{"type", failure.type}, {"reason", failure.reason}};
  for (const auto& member : failure.details) object.push_back(member);
  if (!failure.causedBy.empty()) object.emplace_back("caused_by", errorObject(failure.causedBy[0]));
  return object;
}

json::Value errorBody(const SearchFailure& failure) {
  // The root cause is the deepest Elasticsearch exception of the chain; a Java exception
  // (illegal_argument_exception...) that causes it is not one.
  const SearchFailure* deepest = &failure;
  while (!deepest->causedBy.empty() && !isJavaException(deepest->causedBy[0].type)) {
    deepest = &deepest->causedBy[0];
  }
  json::Object root{{"type", deepest->type}, {"reason", deepest->reason}};
  for (const auto& member : deepest->details) root.push_back(member);
  json::Object error{{"root_cause", json::Array{std::move(root)}}};
  for (auto& member : errorObject(failure)) error.push_back(std::move(member));
  return json::Object{{"error", std::move(error)}, {"status", failure.status}};
}

void answerFailure(httplib::Response& response, const SearchFailure& failure) {
  answerJson(response, failure.status, errorBody(failure));
}

SearchFailure indexNotFound(const std::string& index) {
  SearchFailure failure =
      searchFailure(404, "index_not_found_exception", "no such index [" + index + "]");
  failure.details = {{"resource.type", "index_or_alias"},
                     {"resource.id", index},
                     {"index_uuid", "_na_"},
                     {"index", index}};
  return failure;
}

}  // namespace seatrelay::sandbox

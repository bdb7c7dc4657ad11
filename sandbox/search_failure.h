// Elasticsearch's error answers: the error object of a refused request or _bulk item, with
// the extra members some errors carry and the chain of causes, and the whole answer body
// {"error":{"root_cause":[..],..},"status":..} that a refused request gets.
#pragma once

#include <string>
#include <vector>

#include <httplib.h>

#include "platform/json.h"

namespace seatrelay::sandbox {

struct SearchFailure {
  int status = 500;
  std::string type;  // "document_parsing_exception", "security_exception"...
  std::string reason;
  json::Object details;                 // members after "reason": "index_uuid", "index"...
  std::vector<SearchFailure> causedBy;  // empty, or the one cause (which may have its own)
};

// A failure with its status, type and reason.
SearchFailure searchFailure(int status, std::string type, std::string reason);

// `failure` with `cause` as its "caused_by".
SearchFailure causedBy(SearchFailure failure, SearchFailure cause);

// {"type":..,"reason":..,<details>,"caused_by":{..}}: the form of a _bulk item's "error" and
// of the "error" member of an answer.
json::Object errorObject(const SearchFailure& failure);

// {"error":{"root_cause":[{"type":..,"reason":..,<details>}],"type":..,..},"status":..}; the
// root cause is the deepest cause that is an Elasticsearch exception (not a Java one such as
// illegal_argument_exception), without its own cause.
json::Value errorBody(const SearchFailure& failure);

// Answers `failure` with its status and errorBody.
void answerFailure(httplib::Response& response, const SearchFailure& failure);

// The 404 of an index that does not exist (yet), as Elasticsearch words it.
SearchFailure indexNotFound(const std::string& index);

}  // namespace seatrelay::sandbox

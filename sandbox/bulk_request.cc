// The _bulk body reader, with Elasticsearch's words for each malformed line.
#include "bulk_request.h"

#include <cstdio>
#include <utility>

#include "platform/json.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::size_t kMaxIDBytes = 512;
// The action parameters Elasticsearch 8 knows besides _index and _id; their values are taken
// and not acted on.
constexpr std::string_view kParameters[] = {"routing",
                                            "op_type",
                                            "version",
                                            "version_type",
                                            "if_seq_no",
                                            "if_primary_term",
                                            "retry_on_conflict",
                                            "pipeline",
                                            "_source",
                                            "require_alias",
                                            "require_data_stream",
                                            "dynamic_templates",
                                            "list_executed_pipelines"};

SearchFailure illegal(std::string reason) {
  return searchFailure(400, "illegal_argument_exception", std::move(reason));
}

std::string tokenOf(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Object:
      return "START_OBJECT";
    case json::Value::Kind::Array:
      return "START_ARRAY";
    case json::Value::Kind::String:
      return "VALUE_STRING";
    case json::Value::Kind::Number:
      return "VALUE_NUMBER";
    case json::Value::Kind::Bool:
      return "VALUE_BOOLEAN";
    case json::Value::Kind::Null:
      return "VALUE_NULL";
  }
  return "VALUE_NULL";
}

bool blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The error of a line that is not JSON, pointing at the byte where reading stopped.
SearchFailure notJson(std::size_t line, const std::string& error) {
  std::size_t at = 0;
  std::sscanf(error.c_str(), "invalid JSON at byte %zu", &at);
  const std::size_t colon = error.find(": ");
  const std::string what = colon == std::string::npos ? error : error.substr(colon + 2);
  std::string reason = "[";
  reason += std::to_string(line);
  reason += ':';
  reason += std::to_string(at + 1);
  reason += "] ";
  reason += what;
  return searchFailure(400, "x_content_parse_exception", std::move(reason));
}

// Reads the action line `text` (line number `line`) into `item`; false with `out.failure` set
// when it is malformed, false without it when its action is not one Elasticsearch carries out.
bool readAction(std::string_view text, std::size_t line, BulkItem& item, BulkRequest& out) {
  const std::string where = "Malformed action/metadata line [" + std::to_string(line) + "], ";
  const auto parsed = json::parse(text);
  if (!parsed) {
    out.failure = notJson(line, parsed.error());
    return false;
  }
  const json::Object* action = parsed->asObject();
  if (action == nullptr) {
    out.failure = illegal(where + "expected START_OBJECT but found [" + tokenOf(*parsed) + "]");
    return false;
  }
  if (action->empty()) {
    out.failure = illegal(where + "expected FIELD_NAME but found [END_OBJECT]");
    return false;
  }
  const auto& [name, parameters] = action->front();
  const json::Object* members = parameters.asObject();
  if (members == nullptr) {
    out.failure = illegal(where + "expected START_OBJECT or END_OBJECT but found [" +
                          tokenOf(parameters) + "]");
    return false;
  }
  for (const auto& [parameter, value] : *members) {
    bool known = parameter == "_index" || parameter == "_id";
    for (std::string_view other : kParameters) known = known || parameter == other;
    if (!known) {
      out.failure = illegal("Action/metadata line [" + std::to_string(line) +
                            "] contains an unknown parameter [" + parameter + "]");
      return false;
    }
    const bool objectAllowed = parameter == "_source" || parameter == "dynamic_templates";
    if (value.asArray() != nullptr || (value.asObject() != nullptr && !objectAllowed)) {
      out.failure = illegal(where + "expected a simple value for field [" + parameter +
                            "] but found [" + tokenOf(value) + "]");
      return false;
    }
    const std::string literal = value.asString() ? value.text() : json::write(value);
    if (parameter == "_index" && !value.isNull()) item.index = literal;
    if (parameter == "_id" && !value.isNull()) item.id = literal;
    if (parameter == "op_type" && literal == "create" && name == "index") {
      item.action = BulkAction::Create;
    }
  }
  if (name == "index" || name == "create" || name == "update" || name == "delete") {
    if (item.action != BulkAction::Create) {
      item.action = name == "create"   ? BulkAction::Create
                    : name == "update" ? BulkAction::Update
                    : name == "delete" ? BulkAction::Delete
                                       : BulkAction::Index;
    }
    return true;
  }
  out.unsupportedActions.push_back(name);
  return false;
}

void validate(BulkRequest& out) {
  std::string problems;
  std::size_t count = 0;
  const auto add = [&](const std::string& problem) {
    problems += std::to_string(++count) + ": " + problem + ";";
  };
  if (out.items.empty()) add("no requests added");
  for (const BulkItem& item : out.items) {
    if (item.index.empty()) add("index is missing");
    const bool needsID = item.action == BulkAction::Update || item.action == BulkAction::Delete;
    if (needsID && !item.id) add("id is missing");
    if (item.id && item.id->size() > kMaxIDBytes) {
      add("id [" + *item.id + "] is too long, must be no longer than 512 bytes but was: " +
          std::to_string(item.id->size()));
    }
  }
  if (count > 0) {
    out.failure =
        searchFailure(400, "action_request_validation_exception", "Validation Failed: " + problems);
  }
}

}  // namespace

std::string_view actionName(BulkAction action) {
  constexpr std::string_view kNames[] = {"index", "create", "update", "delete"};
  return kNames[static_cast<int>(action)];
}

BulkRequest parseBulk(std::string_view body, const std::string& pathIndex) {
  BulkRequest out;
  if (body.empty()) {
    out.failure = searchFailure(400, "parse_exception", "request body is required");
    return out;
  }
  std::size_t line = 0;
  std::size_t from = 0;
  const auto nextLine = [&](std::string_view& text) {
    const std::size_t end = body.find('\n', from);
    if (end == std::string_view::npos) {
      if (from != body.size()) {
        out.failure = illegal("The bulk request must be terminated by a newline [\\n]");
      }
      return false;
    }
    text = body.substr(from, end - from);
    from = end + 1;
    ++line;
    return true;
  };
  std::string_view text;
  while (nextLine(text)) {
    if (blank(text)) continue;
    BulkItem item;
    item.index = pathIndex;
    const bool carriedOut = readAction(text, line, item, out);
    if (out.failure) return out;
    if (item.action != BulkAction::Delete || !carriedOut) {
      if (!nextLine(text)) break;
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      item.source = std::string(text);
    }
    if (carriedOut) out.items.push_back(std::move(item));
  }
  if (!out.failure) validate(out);
  return out;
}

}  // namespace seatrelay::sandbox

// Shared pieces of the search-index tests: a fixture that runs a sandbox whose index refuses
// what Elasticsearch refuses, and sends authenticated JSON and NDJSON requests to it, with the
// answers' bodies read as JSON.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <string>

#include "index_mapping.h"
#include "platform/json.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox::testing {

inline constexpr const char* kJson = "application/json";
inline constexpr const char* kNdjson = "application/x-ndjson";
inline constexpr const char* kCompatibleJson =
    "application/vnd.elasticsearch+json; compatible-with=8";

// The JSON body of an answer; null when there is no answer or it is not JSON.
inline json::Value bodyOf(const httplib::Result& result) {
  if (!result) return {};
  auto parsed = json::parse(result->body);
  return parsed ? *parsed : json::Value();
}

// The member at the dotted `path` of `value` ("error.caused_by.type"); null when absent.
inline json::Value at(const json::Value& value, std::string_view path) {
  const json::Value* current = &value;
  while (!path.empty() && current != nullptr) {
    const std::size_t dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    if (const json::Array* items = current->asArray()) {
      const std::size_t index = static_cast<std::size_t>(std::stoul(std::string(name)));
      current = index < items->size() ? &(*items)[index] : nullptr;
    } else {
      current = current->find(name);
    }
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return current == nullptr ? json::Value() : *current;
}

class SearchTest : public SandboxTest {
 protected:
  // Starts a sandbox with `scenario`, its index refusing documents as Elasticsearch does
  // unless the test says otherwise.
  void startSearch(Scenario scenario = {}) {
    scenario.search.enforceMapping = enforce_;
    start(std::move(scenario));
  }

  httplib::Headers auth() const {
    const SearchScenario& search = sandbox_->scenario().search;
    return {{"Authorization", "Basic " + base64(search.user + ":" + search.password)}};
  }

  httplib::Result put(const std::string& path, const std::string& body,
                      const char* type = kJson) const {
    return client()->Put(path, auth(), body, type);
  }
  httplib::Result post(const std::string& path, const std::string& body,
                       const char* type = kJson) const {
    return client()->Post(path, auth(), body, type);
  }
  httplib::Result get(const std::string& path) const { return client()->Get(path, auth()); }

  // PUT /techdata-subs/_doc/{id}: the status, 0 without an answer.
  int putDocument(const std::string& id, const std::string& body) const {
    const auto result = put("/techdata-subs/_doc/" + id, body);
    return result ? result->status : 0;
  }
  httplib::Result bulk(const std::string& body, const char* type = kNdjson) const {
    return post("/_bulk", body, type);
  }

  // The type of the field at `path` in the index's mapping; "" when unmapped.
  std::string fieldType(const std::string& path) const {
    const std::optional<FieldMapping> mapping = sandbox_->search().index().mapping();
    const FieldMapping* field = mapping ? findField(*mapping, path) : nullptr;
    return field == nullptr ? "" : std::string(typeName(field->type));
  }

  bool enforce_ = true;
};

}  // namespace seatrelay::sandbox::testing

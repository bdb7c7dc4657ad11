// The composable index templates of the fake cluster (PUT _index_template/<name>): each names
// index patterns, a priority, and the mappings and settings that an index gets when it is
// created with a name its patterns match. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index_mapping.h"
#include "platform/json.h"
#include "search_failure.h"

namespace seatrelay::sandbox {

struct IndexTemplate {
  std::string name;
  std::vector<std::string> patterns;
  std::int64_t priority = 0;
  FieldMapping mapping;  // of template.mappings; an empty root without it
  // template.settings with "index." names, each value as text: "index.mapping.ignore_malformed"
  // -> "true".
  std::map<std::string, std::string> settings;
  json::Object body;  // the request body, for GET
};

class IndexTemplates {
 public:
  // Stores template `name` from a PUT body, replacing one of the same name unless
  // `createOnly`. The refusal, as Elasticsearch words it: a body that is not a template, a
  // mapping it cannot read, an unknown setting, component templates (none exist here), or
  // another template of the same priority whose patterns overlap.
  std::optional<SearchFailure> put(const std::string& name, const json::Value& body,
                                   bool createOnly);
  std::optional<IndexTemplate> get(std::string_view name) const;
  // Every template, by name.
  std::vector<IndexTemplate> all() const;
  // False when there was no such template.
  bool remove(std::string_view name);
  // The template of highest priority with a pattern that matches `index`.
  std::optional<IndexTemplate> matching(std::string_view index) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, IndexTemplate, std::less<>> templates_;
};

// One template as GET _index_template lists it: {"name":..,"index_template":{
// "index_patterns":[..],"template":{"settings":{"index":{..}},"mappings":{..}},
// "composed_of":[],"priority":..,..}}.
json::Object templateJson(const IndexTemplate& indexTemplate);

// Settings with dotted names ("index.mapping.coerce" -> "false") as Elasticsearch shows them:
// {"index":{"mapping":{"coerce":"false"}}}, by name.
json::Object settingsJson(const std::map<std::string, std::string>& settings);

// Whether index pattern `pattern` matches `name`; "*" stands for any run of characters.
bool patternMatches(std::string_view pattern, std::string_view name);

}  // namespace seatrelay::sandbox

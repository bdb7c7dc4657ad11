// Index templates: their reading and checks, their matching of index names, their GET form.
#include "index_templates.h"

#include <utility>

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kTemplateMembers[] = {
    "index_patterns", "template",          "composed_of",
    "priority",       "version",           "_meta",
    "data_stream",    "allow_auto_create", "ignore_missing_component_templates",
    "deprecated"};
constexpr std::string_view kTemplateParts[] = {"settings", "mappings", "aliases", "lifecycle"};
// Index settings accepted by name, and by prefix.
constexpr std::string_view kSettings[] = {"index.number_of_shards",
                                          "index.number_of_replicas",
                                          "index.refresh_interval",
                                          "index.mapping.ignore_malformed",
                                          "index.mapping.coerce",
                                          "index.mapping.total_fields.limit",
                                          "index.mapping.depth.limit",
                                          "index.mapping.nested_fields.limit",
                                          "index.mapping.nested_objects.limit",
                                          "index.mapping.field_name_length.limit",
                                          "index.codec",
                                          "index.max_result_window",
                                          "index.hidden",
                                          "index.auto_expand_replicas",
                                          "index.default_pipeline",
                                          "index.final_pipeline",
                                          "index.query.default_field",
                                          "index.priority"};
constexpr std::string_view kSettingPrefixes[] = {
    "index.analysis.", "index.lifecycle.",  "index.routing.", "index.sort.",
    "index.translog.", "index.similarity.", "index.blocks.",  "index.merge."};

SearchFailure badRequest(std::string type, std::string reason) {
  return searchFailure(400, std::move(type), std::move(reason));
}

template <std::size_t N>
bool among(const std::string_view (&names)[N], std::string_view name) {
  for (std::string_view known : names) {
    if (known == name) return true;
  }
  return false;
}

bool knownSetting(std::string_view name) {
  if (among(kSettings, name)) return true;
  for (std::string_view prefix : kSettingPrefixes) {
    if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

std::string settingText(const json::Value& value) {
  if (value.asString() != nullptr) return value.text();
  return json::write(value);
}

// {"number_of_shards":1,"index":{"mapping":{"coerce":false}}} as "index.number_of_shards" ->
// "1", "index.mapping.coerce" -> "false".
void flatten(const json::Value& value, const std::string& prefix,
             std::map<std::string, std::string>& out) {
  if (const json::Object* members = value.asObject()) {
    for (const auto& [name, member] : *members) {
      flatten(member, prefix.empty() ? name : prefix + "." + name, out);
    }
    return;
  }
  const std::string name = prefix.substr(0, 6) == "index." ? prefix : "index." + prefix;
  out[name] = settingText(value);
}

std::optional<SearchFailure> readTemplatePart(const json::Value& part, IndexTemplate& out) {
  if (part.asObject() == nullptr) {
    return badRequest("x_content_parse_exception",
                      "[index_template] failed to parse field [template]");
  }
  for (const auto& [name, value] : *part.asObject()) {
    if (!among(kTemplateParts, name)) {
      return badRequest("x_content_parse_exception", "[template] unknown field [" + name + "]");
    }
  }
  if (const json::Value* settings = part.find("settings")) {
    flatten(*settings, "", out.settings);
    for (const auto& [name, value] : out.settings) {
      if (!knownSetting(name)) {
        return badRequest("illegal_argument_exception",
                          "unknown setting [" + name +
                              "] please check that any required plugins are installed, or check "
                              "the breaking changes documentation for removed settings");
      }
    }
  }
  if (const json::Value* mappings = part.find("mappings")) {
    auto mapping = parseMapping(*mappings);
    if (!mapping) {
      SearchFailure cause = badRequest("mapper_parsing_exception", mapping.error());
      return causedBy(
          badRequest("mapper_parsing_exception", "Failed to parse mapping: " + mapping.error()),
          std::move(cause));
    }
    out.mapping = std::move(mapping).value();
  }
  return std::nullopt;
}

std::optional<SearchFailure> readTemplate(const std::string& name, const json::Value& body,
                                          IndexTemplate& out) {
  const json::Object* members = body.asObject();
  if (members == nullptr) return badRequest("parse_exception", "request body is required");
  for (const auto& [member, value] : *members) {
    if (!among(kTemplateMembers, member)) {
      return badRequest("x_content_parse_exception",
                        "[index_template] unknown field [" + member + "]");
    }
  }
  out.name = name;
  out.body = *members;
  const json::Value* patterns = body.find("index_patterns");
  if (patterns == nullptr)
    return badRequest("x_content_parse_exception", "Required [index_patterns]");
  if (patterns->asString() != nullptr) out.patterns.push_back(patterns->text());
  for (const json::Value& pattern : patterns->asArray() ? *patterns->asArray() : json::Array{}) {
    out.patterns.push_back(pattern.text());
  }
  if (out.patterns.empty()) {
    return badRequest("action_request_validation_exception",
                      "Validation Failed: 1: index patterns are missing;");
  }
  if (const json::Value* priority = body.find("priority")) {
    if (!priority->asInt() || *priority->asInt() < 0) {
      return badRequest("action_request_validation_exception",
                        "Validation Failed: 1: index template priority must be >= 0;");
    }
    out.priority = *priority->asInt();
  }
  if (const json::Value* composedOf = body.find("composed_of"); composedOf != nullptr &&
                                                                composedOf->asArray() != nullptr &&
                                                                !composedOf->asArray()->empty()) {
    return badRequest("invalid_index_template_exception",
                      "index_template [" + name + "] invalid, cause [index template [" + name +
                          "] specifies component templates " + json::write(*composedOf) +
                          " that do not exist]");
  }
  if (const json::Value* part = body.find("template")) return readTemplatePart(*part, out);
  return std::nullopt;
}

bool overlap(const IndexTemplate& a, const IndexTemplate& b) {
  for (const std::string& x : a.patterns) {
    for (const std::string& y : b.patterns) {
      if (patternMatches(x, y) || patternMatches(y, x)) return true;
    }
  }
  return false;
}

const json::Value* member(const json::Object& object, std::string_view name) {
  const json::Value* found = nullptr;
  for (const auto& [key, value] : object) {
    if (key == name) found = &value;
  }
  return found;
}

json::Value stringArray(const std::vector<std::string>& items) {
  json::Array array;
  for (const std::string& item : items) array.emplace_back(item);
  return array;
}

}  // namespace

json::Object settingsJson(const std::map<std::string, std::string>& settings) {
  json::Object root;
  for (const auto& [name, value] : settings) {
    json::Object* object = &root;
    std::string_view rest = name;
    for (std::size_t dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
      const std::string part(rest.substr(0, dot));
      json::Value* child = nullptr;
      for (auto& [key, member] : *object) {
        if (key == part) child = &member;
      }
      if (child == nullptr) child = &object->emplace_back(part, json::Object{}).second;
      object = child->asObject();
      rest.remove_prefix(dot + 1);
    }
    object->emplace_back(std::string(rest), value);
  }
  return root;
}

bool patternMatches(std::string_view pattern, std::string_view name) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == name;
  if (name.substr(0, star) != pattern.substr(0, star)) return false;
  const std::string_view rest = pattern.substr(star + 1);
  for (std::size_t from = star; from <= name.size(); ++from) {
    if (patternMatches(rest, name.substr(from))) return true;
  }
  return false;
}

std::optional<SearchFailure> IndexTemplates::put(const std::string& name, const json::Value& body,
                                                 bool createOnly) {
  IndexTemplate parsed;
  if (auto failure = readTemplate(name, body, parsed)) return failure;
  std::lock_guard lock(mutex_);
  if (createOnly && templates_.count(name) > 0) {
    return badRequest("illegal_argument_exception", "index template [" + name + "] already exists");
  }
  for (const auto& [other, existing] : templates_) {
    if (other == name || existing.priority != parsed.priority || !overlap(existing, parsed))
      continue;
    return badRequest(
        "illegal_argument_exception",
        "index template [" + name + "] has index patterns " +
            json::write(stringArray(parsed.patterns)) +
            " matching patterns from existing templates [" + other + "] with patterns (" + other +
            " => " + json::write(stringArray(existing.patterns)) +
            ") that have the same priority [" + std::to_string(parsed.priority) +
            "], multiple index templates may not match during index creation, please use a "
            "different priority");
  }
  templates_[name] = std::move(parsed);
  return std::nullopt;
}

std::optional<IndexTemplate> IndexTemplates::get(std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto found = templates_.find(name);
  if (found == templates_.end()) return std::nullopt;
  return found->second;
}

std::vector<IndexTemplate> IndexTemplates::all() const {
  std::lock_guard lock(mutex_);
  std::vector<IndexTemplate> out;
  for (const auto& [name, indexTemplate] : templates_) out.push_back(indexTemplate);
  return out;
}

bool IndexTemplates::remove(std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto found = templates_.find(name);
  if (found == templates_.end()) return false;
  templates_.erase(found);
  return true;
}

std::optional<IndexTemplate> IndexTemplates::matching(std::string_view index) const {
  std::lock_guard lock(mutex_);
  const IndexTemplate* best = nullptr;
  for (const auto& [name, candidate] : templates_) {
    bool matches = false;
    for (const std::string& pattern : candidate.patterns)
      matches = matches || patternMatches(pattern, index);
    if (matches && (best == nullptr || candidate.priority > best->priority)) best = &candidate;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

void IndexTemplates::clear() {
  std::lock_guard lock(mutex_);
  templates_.clear();
}

json::Object templateJson(const IndexTemplate& indexTemplate) {
  constexpr std::size_t kMostMembers = 8;
  json::Object body;
  body.reserve(kMostMembers);
  body.emplace_back("index_patterns", stringArray(indexTemplate.patterns));
  if (const json::Value* part = member(indexTemplate.body, "template")) {
    json::Object out;
    if (!indexTemplate.settings.empty())
      out.emplace_back("settings", settingsJson(indexTemplate.settings));
    if (const json::Value* mappings = part->find("mappings")) {
      const json::Object* given = mappings->asObject();
      const bool wrapped = given != nullptr && given->size() == 1 && given->front().first == "_doc";
      out.emplace_back("mappings", wrapped ? given->front().second : *mappings);
    }
    if (const json::Value* aliases = part->find("aliases")) out.emplace_back("aliases", *aliases);
    json::Value parts(std::move(out));
    body.emplace_back("template", std::move(parts));
  }
  body.emplace_back("composed_of", json::Array{});
  for (std::string_view name :
       {"priority", "version", "_meta", "data_stream", "allow_auto_create"}) {
    if (const json::Value* value = member(indexTemplate.body, name))
      body.emplace_back(name, *value);
  }
  return json::Object{{"name", indexTemplate.name}, {"index_template", std::move(body)}};
}

}  // namespace seatrelay::sandbox

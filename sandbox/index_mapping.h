// An index's mapping as Elasticsearch keeps it: a tree of fields by name, each with its type
// and the parameters that change how its values are indexed, read from an explicit mapping (an
// index template's) or grown by dynamic mapping, and written back in the form that
// GET <index>/_mapping answers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "platform/json.h"

namespace seatrelay::sandbox {

enum class FieldType {
  Object,
  Nested,
  Text,
  Keyword,
  Date,
  Long,
  Integer,
  Short,
  Byte,
  Double,
  Float,
  Boolean
};

// The name a mapping gives the type: "object", "nested", "text", "keyword", "date", "long"...
std::string_view typeName(FieldType type);

// What a new field in an object does: true maps it, false leaves it unmapped (kept in the
// source), strict refuses the document, runtime is taken as false (no runtime fields here).
enum class Dynamic { True, False, Strict, Runtime };

struct FieldMapping {
  FieldType type = FieldType::Object;
  // The other parameters, as given and in that order: "format", "ignore_malformed", "coerce",
  // "ignore_above", "null_value", "dynamic", "enabled", the root's "date_detection"...
  json::Object parameters;
  std::map<std::string, FieldMapping, std::less<>> fields;      // multi-fields: text "keyword"
  std::map<std::string, FieldMapping, std::less<>> properties;  // object and nested
};

// The parameter `name`, or nullptr.
const json::Value* parameter(const FieldMapping& field, std::string_view name);
// A boolean parameter (true, false, "true" or "false"), or `fallback` when absent.
bool flag(const FieldMapping& field, std::string_view name, bool fallback);
// The object's own "dynamic" setting, if it has one.
std::optional<Dynamic> dynamicSetting(const FieldMapping& object);
// "true", "false", "strict", "runtime".
std::string_view dynamicName(Dynamic dynamic);

// Reads the "mappings" of an index template: {"properties":{..}, "dynamic":.., ..}, a "_doc"
// wrapper allowed. Names holding dots ("a.b") become objects. The error is worded as
// Elasticsearch's mapper_parsing_exception ("No handler for type [x] declared on field [y]",
// "unknown parameter [x] on mapper [y] of type [keyword]").
platform::Expected<FieldMapping> parseMapping(const json::Value& mappings);

// The mapping as GET <index>/_mapping shows it: "type" first (none for an object), then the
// parameters, then "fields" and "properties" by name.
json::Object mappingJson(const FieldMapping& root);

// The field at the dotted `path` ("additionalData.nceExpirationDate", "name.keyword" for a
// multi-field), or nullptr.
const FieldMapping* findField(const FieldMapping& root, std::string_view path);

// Adds `field` at `path` (names from the root), making the objects on the way as dynamic
// mapping makes them; an existing field is kept.
void addField(FieldMapping& root, const std::vector<std::string>& path, FieldMapping field);

}  // namespace seatrelay::sandbox

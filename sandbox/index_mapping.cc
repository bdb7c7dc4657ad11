// Reading and writing of index mappings, with the parameters each field type accepts.
#include "index_mapping.h"

#include <utility>

#include "date_formats.h"

namespace seatrelay::sandbox {
namespace {

struct TypeInfo {
  FieldType type;
  std::string_view name;
  std::string_view parameters;  // blank-separated, blanks around
};

constexpr std::string_view kLeafCommon = " index doc_values store meta copy_to fields ";
constexpr TypeInfo kTypes[] = {
    {FieldType::Object, "object", " dynamic enabled properties subobjects "},
    {FieldType::Nested, "nested", " dynamic enabled properties include_in_parent include_in_root "},
    {FieldType::Text, "text",
     " analyzer search_analyzer search_quote_analyzer norms index_options index_phrases "
     "index_prefixes fielddata fielddata_frequency_filter position_increment_gap similarity "
     "term_vector eager_global_ordinals "},
    {FieldType::Keyword, "keyword",
     " null_value ignore_above normalizer norms index_options eager_global_ordinals similarity "
     "split_queries_on_whitespace script on_script_error time_series_dimension "},
    {FieldType::Date, "date", " null_value ignore_malformed format locale script on_script_error "},
    {FieldType::Long, "long", ""},
    {FieldType::Integer, "integer", ""},
    {FieldType::Short, "short", ""},
    {FieldType::Byte, "byte", ""},
    {FieldType::Double, "double", ""},
    {FieldType::Float, "float", ""},
    {FieldType::Boolean, "boolean", " null_value ignore_malformed script on_script_error "},
};
constexpr std::string_view kNumberParameters =
    " null_value ignore_malformed coerce script on_script_error time_series_dimension "
    "time_series_metric ";
constexpr std::string_view kRootParameters =
    " dynamic enabled properties date_detection numeric_detection dynamic_date_formats _meta "
    "_source _routing subobjects ";
constexpr std::string_view kBooleanParameters =
    " index doc_values store ignore_malformed coerce enabled date_detection numeric_detection "
    "include_in_parent include_in_root norms eager_global_ordinals fielddata index_phrases ";

bool listed(std::string_view list, std::string_view name) {
  std::string needle(" ");
  needle += name;
  needle += ' ';
  return list.find(needle) != std::string_view::npos;
}

bool isObjectType(FieldType type) { return type == FieldType::Object || type == FieldType::Nested; }

bool acceptsParameter(FieldType type, std::string_view name) {
  if (type == FieldType::Object || type == FieldType::Nested) {
    return listed(kTypes[static_cast<int>(type)].parameters, name);
  }
  const std::string_view own = kTypes[static_cast<int>(type)].parameters;
  return listed(kLeafCommon, name) || listed(own.empty() ? kNumberParameters : own, name);
}

std::optional<bool> booleanOf(const json::Value& value) {
  if (const bool* b = value.asBool()) return *b;
  if (value.text() == "true") return true;
  if (value.text() == "false") return false;
  return std::nullopt;
}

std::optional<std::string> checkValue(std::string_view parameter, const json::Value& value,
                                      const std::string& field) {
  if (listed(kBooleanParameters, parameter) && !booleanOf(value)) {
    return "Failed to parse value [" + (value.asString() ? value.text() : json::write(value)) +
           "] as only [true] or [false] are allowed.";
  }
  if (parameter == "ignore_above" && (!value.asInt() || *value.asInt() < 0)) {
    return "[ignore_above] must be a positive number on field [" + field + "]";
  }
  if (parameter == "dynamic" && !booleanOf(value) && value.text() != "strict" &&
      value.text() != "runtime") {
    return "Could not convert [dynamic] to boolean";
  }
  if (parameter == "format") {
    auto format = DateFormat::parse(value.text());
    if (!format) return "Error parsing [format] on field [" + field + "]: " + format.error();
  }
  if (parameter == "dynamic_date_formats") {
    const json::Array* formats = value.asArray();
    if (formats == nullptr) return "Dynamic date formats should be an array of strings";
    for (const json::Value& f : *formats) {
      auto format = DateFormat::parse(f.text());
      if (!format) return format.error();
    }
  }
  return std::nullopt;
}

platform::Expected<FieldMapping> parseField(const std::string& name, const json::Value& definition,
                                            bool multiField);

// Reads `members` ({"a":{..},"b.c":{..}}) into `out`, expanding dotted names.
std::optional<std::string> readProperties(const json::Value& members,
                                          std::map<std::string, FieldMapping, std::less<>>& out,
                                          const std::string& where, bool multiFields) {
  const json::Object* object = members.asObject();
  if (object == nullptr) {
    return "Expected map for property [" + where + "] but got [" + json::write(members) + "]";
  }
  for (const auto& [name, definition] : *object) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) {
      return "field name cannot be an empty string";
    }
    const std::size_t dot = multiFields ? std::string::npos : name.find('.');
    if (dot != std::string::npos) {
      // "a.b": {...} is {"a": {"properties": {"b": {...}}}}.
      const json::Value nested =
          json::Object{{"properties", json::Object{{name.substr(dot + 1), definition}}}};
      auto parsed = parseField(name.substr(0, dot), nested, false);
      if (!parsed) return parsed.error();
      FieldMapping& target = out[name.substr(0, dot)];
      if (!isObjectType(target.type)) return "Can't merge a non object mapping [" + name + "]";
      for (auto& [child, mapping] : parsed->properties) target.properties[child] = mapping;
      continue;
    }
    auto parsed = parseField(name, definition, multiFields);
    if (!parsed) return parsed.error();
    out[name] = std::move(parsed).value();
  }
  return std::nullopt;
}

platform::Expected<FieldMapping> parseField(const std::string& name, const json::Value& definition,
                                            bool multiField) {
  const json::Object* members = definition.asObject();
  if (members == nullptr) {
    return platform::Error{"Expected map for property [" + name + "] but got [" +
                           json::write(definition) + "]"};
  }
  FieldMapping field;
  if (const json::Value* type = definition.find("type")) {
    bool known = false;
    for (const TypeInfo& info : kTypes) {
      if (type->text() == info.name) {
        field.type = info.type;
        known = true;
      }
    }
    if (!known) {
      return platform::Error{"No handler for type [" +
                             (type->asString() ? type->text() : json::write(*type)) +
                             "] declared on field [" + name + "]"};
    }
  }
  if (multiField && isObjectType(field.type)) {
    return platform::Error{"Type [" + std::string(typeName(field.type)) +
                           "] cannot be used in multi field"};
  }
  for (const auto& [parameter, value] : *members) {
    if (parameter == "type") continue;
    if (!acceptsParameter(field.type, parameter)) {
      if (isObjectType(field.type)) {
        return platform::Error{"Mapping definition for [" + name +
                               "] has unsupported parameters:  [" + parameter + " : " +
                               json::write(value) + "]"};
      }
      return platform::Error{"unknown parameter [" + parameter + "] on mapper [" + name +
                             "] of type [" + std::string(typeName(field.type)) + "]"};
    }
    if (auto error = checkValue(parameter, value, name)) return platform::Error{*error};
    if (parameter == "properties" || parameter == "fields") {
      auto& target = parameter == "properties" ? field.properties : field.fields;
      if (auto error = readProperties(value, target, name, parameter == "fields")) {
        return platform::Error{*error};
      }
    } else {
      field.parameters.emplace_back(parameter, value);
    }
  }
  return field;
}

json::Object fieldJson(const FieldMapping& field, bool root) {
  json::Object out;
  if (field.type == FieldType::Nested || !isObjectType(field.type)) {
    out.emplace_back("type", typeName(field.type));
  }
  for (const auto& member : field.parameters) out.push_back(member);
  if (!field.fields.empty()) {
    json::Object fields;
    for (const auto& [name, sub] : field.fields) fields.emplace_back(name, fieldJson(sub, false));
    out.emplace_back("fields", std::move(fields));
  }
  if (!field.properties.empty()) {
    json::Object properties;
    for (const auto& [name, sub] : field.properties) {
      properties.emplace_back(name, fieldJson(sub, false));
    }
    out.emplace_back("properties", std::move(properties));
  }
  if (out.empty() && !root) out.emplace_back("type", "object");
  return out;
}

}  // namespace

std::string_view typeName(FieldType type) { return kTypes[static_cast<int>(type)].name; }

const json::Value* parameter(const FieldMapping& field, std::string_view name) {
  const json::Value* found = nullptr;
  for (const auto& [key, value] : field.parameters) {
    if (key == name) found = &value;
  }
  return found;
}

bool flag(const FieldMapping& field, std::string_view name, bool fallback) {
  const json::Value* value = parameter(field, name);
  const std::optional<bool> b = value == nullptr ? std::nullopt : booleanOf(*value);
  return b.value_or(fallback);
}

std::optional<Dynamic> dynamicSetting(const FieldMapping& object) {
  const json::Value* value = parameter(object, "dynamic");
  if (value == nullptr) return std::nullopt;
  if (value->text() == "strict") return Dynamic::Strict;
  if (value->text() == "runtime") return Dynamic::Runtime;
  return booleanOf(*value).value_or(true) ? Dynamic::True : Dynamic::False;
}

std::string_view dynamicName(Dynamic dynamic) {
  constexpr std::string_view kNames[] = {"true", "false", "strict", "runtime"};
  return kNames[static_cast<int>(dynamic)];
}

platform::Expected<FieldMapping> parseMapping(const json::Value& mappings) {
  const json::Value* body = &mappings;
  if (const json::Object* members = mappings.asObject();
      members != nullptr && members->size() == 1 && members->front().first == "_doc") {
    body = &members->front().second;
  }
  const json::Object* members = body->asObject();
  if (members == nullptr) return platform::Error{"Expected map for property [mappings]"};
  FieldMapping root;
  for (const auto& [name, value] : *members) {
    if (name == "dynamic_templates" || name == "runtime") {
      return platform::Error{"the sandbox does not implement [" + name + "] in mappings"};
    }
    if (!listed(kRootParameters, name)) {
      return platform::Error{"Root mapping definition has unsupported parameters:  [" + name +
                             " : " + json::write(value) + "]"};
    }
    if (auto error = checkValue(name, value, "_doc")) return platform::Error{*error};
    if (name == "properties") {
      if (auto error = readProperties(value, root.properties, "properties", false)) {
        return platform::Error{*error};
      }
    } else {
      root.parameters.emplace_back(name, value);
    }
  }
  return root;
}

json::Object mappingJson(const FieldMapping& root) { return fieldJson(root, true); }

const FieldMapping* findField(const FieldMapping& root, std::string_view path) {
  const FieldMapping* field = &root;
  while (!path.empty()) {
    const std::size_t dot = path.find('.');
    const std::string_view name = path.substr(0, dot);
    const auto child = field->properties.find(name);
    if (child != field->properties.end()) {
      field = &child->second;
    } else {
      const auto sub = field->fields.find(name);
      if (sub == field->fields.end()) return nullptr;
      field = &sub->second;
    }
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  return field;
}

void addField(FieldMapping& root, const std::vector<std::string>& path, FieldMapping field) {
  FieldMapping* object = &root;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) object = &object->properties[path[i]];
  object->properties.try_emplace(path.back(), std::move(field));
}

}  // namespace seatrelay::sandbox

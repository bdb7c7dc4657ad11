// Salesforce's REST error bodies and the field checks of a written record.
#include "salesforce_rest.h"

#include <utility>

#include "field_values.h"
#include "json_position.h"
#include "router.h"

namespace seatrelay::sandbox {

void answerError(httplib::Response& response, const RestError& error) {
  answerJson(response, error.status,
             json::Array{json::Object{{"message", error.message}, {"errorCode", error.errorCode}}});
}

json::Value itemError(const RestError& error) {
  json::Array fields;
  for (const std::string& field : error.fields) fields.emplace_back(field);
  return json::Object{
      {"statusCode", error.errorCode}, {"message", error.message}, {"fields", std::move(fields)}};
}

std::variant<json::Object, RestError> readRecord(const json::Object& sent,
                                                 const ObjectFields& fields,
                                                 std::string_view objectName,
                                                 const RecordPlace& place) {
  json::Object record;
  for (const auto& [name, value] : sent) {
    if (name == "attributes") continue;
    const ObjectField* field = fields.find(name);
    if (field == nullptr) {
      return RestError{
          400,
          "INVALID_FIELD",
          "No such column '" + name + "' on sobject of type " + std::string(objectName),
          {}};
    }
    auto read = readFieldValue(*field, value);
    if (auto* refusal = std::get_if<std::string>(&read)) {
      const TextPosition at =
          memberValuePosition(place.text, place.depth, place.index, name).value_or(TextPosition{});
      return RestError{400,
                       "JSON_PARSER_ERROR",
                       *refusal + " or request may be missing a required field at [line:" +
                           std::to_string(at.line) + ", column:" + std::to_string(at.column) + "]",
                       {}};
    }
    setField(record, field->name, std::get<json::Value>(std::move(read)));
  }
  return record;
}

std::optional<RestError> readOnlyRefusal(const json::Object& record, const ObjectFields& fields,
                                         std::string_view allowed) {
  for (const auto& [name, value] : record) {
    const ObjectField* field = fields.find(name);
    if (field == nullptr || field->writable || name == allowed) continue;
    return RestError{400,
                     "INVALID_FIELD_FOR_INSERT_UPDATE",
                     "Unable to create/update fields: " + name +
                         ". Please check the security settings of this field and verify that it "
                         "is read/write for your profile or permission set.",
                     {name}};
  }
  return std::nullopt;
}

std::string noSuchColumnOnEntity(std::string_view field, std::string_view objectName) {
  return "No such column '" + std::string(field) + "' on entity '" + std::string(objectName) +
         "'. If you are attempting to use a custom field, be sure to append the '__c' after the "
         "custom field name. Please reference your WSDL or the describe call for the appropriate "
         "names.";
}

std::optional<RestError> mediaTypeRefusal(const httplib::Request& request) {
  const std::string type = request.get_header_value("Content-Type");
  if (type.starts_with("application/json")) return std::nullopt;
  return RestError{415,
                   "UNSUPPORTED_MEDIA_TYPE",
                   "Content-Type header specified in HTTP request is not supported: " + type,
                   {}};
}

std::vector<std::string> commaList(std::string_view text) {
  std::vector<std::string> items;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    items.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

const json::Value* fieldOf(const json::Object& record, std::string_view name) {
  for (const auto& [fieldName, value] : record) {
    if (fieldName == name) return &value;
  }
  return nullptr;
}

std::string textOf(const json::Object& record, std::string_view name) {
  const json::Value* value = fieldOf(record, name);
  return value == nullptr ? std::string() : value->text();
}

void setField(json::Object& record, std::string_view name, json::Value value) {
  for (auto& [fieldName, fieldValue] : record) {
    if (fieldName == name) {
      fieldValue = std::move(value);
      return;
    }
  }
  record.emplace_back(std::string(name), std::move(value));
}

}  // namespace seatrelay::sandbox

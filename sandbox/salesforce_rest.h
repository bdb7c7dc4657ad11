// What the fake Salesforce's REST routes share: Salesforce's error bodies, and the reading of a
// record sent for a create or an update, checked against the object's fields the way the REST
// API's JSON reader checks it before anything is written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <httplib.h>

#include "object_fields.h"
#include "platform/json.h"

namespace seatrelay::sandbox {

// A refusal as Salesforce words it.
struct RestError {
  int status = 400;
  std::string errorCode;
  std::string message;
  std::vector<std::string> fields;  // the fields at fault, for an item of a collection result
};

// Answers `error` as the REST API refuses a request: its status and
// [{"message":..,"errorCode":..}].
void answerError(httplib::Response& response, const RestError& error);

// `error` as an item of a collection result lists it: {"statusCode":..,"message":..,"fields":[..]}.
json::Value itemError(const RestError& error);

// Where a record sits in a request body's text, for the position that a JSON_PARSER_ERROR
// message gives: the `index`-th object (from 0) nested `depth` levels deep (see json_position.h).
struct RecordPlace {
  std::string_view text;
  std::size_t depth = 1;
  std::size_t index = 0;
};

// The fields of `sent`, a record of a create or update body, as they are to be held: the
// "attributes" member left out, each name spelt as the field's own, each value as
// readFieldValue() holds it. A name that is no field of `fields` (in any letter case) refuses the
// whole request with 400 INVALID_FIELD "No such column 'X' on sobject of type Y"; a value of
// another type with 400 JSON_PARSER_ERROR "Cannot deserialize instance of ... at [line:L,
// column:C]", the position of the value in `place`.
std::variant<json::Object, RestError> readRecord(const json::Object& sent,
                                                 const ObjectFields& fields,
                                                 std::string_view objectName,
                                                 const RecordPlace& place);

// The refusal of `record` when it sets a field that no client may set, `allowed` excepted:
// INVALID_FIELD_FOR_INSERT_UPDATE "Unable to create/update fields: Name. Please check the
// security settings of this field ...", with that field in `fields`.
std::optional<RestError> readOnlyRefusal(const json::Object& record, const ObjectFields& fields,
                                         std::string_view allowed = {});

// The message of a query or retrieve that names no field of the object: "No such column 'X' on
// entity 'Y'. If you are attempting to use a custom field, ...".
std::string noSuchColumnOnEntity(std::string_view field, std::string_view objectName);

// The 415 UNSUPPORTED_MEDIA_TYPE refusal of a request whose body is not declared JSON, or
// nothing.
std::optional<RestError> mediaTypeRefusal(const httplib::Request& request);

// The items of a comma-separated list ("Id,Name"); none for the empty text.
std::vector<std::string> commaList(std::string_view text);

// The value of the member `name` of `record`, or nullptr.
const json::Value* fieldOf(const json::Object& record, std::string_view name);

// The text of member `name` of `record`; empty when absent or not a string.
std::string textOf(const json::Object& record, std::string_view name);

// Sets member `name` of `record`, appending it when absent.
void setField(json::Object& record, std::string_view name, json::Value value);

}  // namespace seatrelay::sandbox

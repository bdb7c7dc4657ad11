// Field values as Salesforce's REST API takes and gives them: which JSON a create or update may
// send for a field of each type, and how query, retrieve and read answers write what is held
// (datetimes in one form whatever form they were sent in, numbers as Java writes a double,
// empty texts as null).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "object_fields.h"
#include "platform/json.h"

namespace seatrelay::sandbox {

// The value to hold for `value` sent for `field`, or why Salesforce's JSON reader refuses it,
// worded as its JSON_PARSER_ERROR message begins ("Cannot deserialize instance of double from
// VALUE_STRING value abc"). null clears any field; a text field takes a string; a number field
// a number, or a string holding one (held as that number); a boolean field true or false; a
// datetime field an ISO 8601 text (held as sent).
std::variant<json::Value, std::string> readFieldValue(const ObjectField& field,
                                                      const json::Value& value);

// `stored` as answers write it for `field` (nullptr: a field outside the list, written as
// held): an empty text is null, a number is written as Java writes a double (3.0, 10.35,
// 1.0E7), a datetime as 2024-03-01T09:05:07.000+0000 in UTC.
json::Value answerValue(const ObjectField* field, const json::Value& stored);

// The datetime `text` (yyyy-MM-ddTHH:mm:ss, optional fraction, then Z, +HH:mm or +HHmm) in
// Salesforce's answer form, in UTC with milliseconds; nothing when it is not such a text or a
// part is out of range.
std::optional<std::string> salesforceDateTime(std::string_view text);

// `value` as Java's Double.toString writes it, which is how Salesforce writes a double field:
// a fraction always ("3.0"), and from 10^7 on or below 10^-3 the form "1.0E7".
std::string javaDouble(double value);

}  // namespace seatrelay::sandbox

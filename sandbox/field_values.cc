// Reading written values by field type and writing held ones in Salesforce's answer forms.
// Datetimes are computed with <chrono>'s civil calendar, so offsets cross days and months right.
#include "field_values.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace seatrelay::sandbox {
namespace {

// Java writes a double without exponent from 10^-3 up to (not including) 10^7.
constexpr int kPlainExponentMin = -3;
constexpr int kPlainExponentMax = 6;
constexpr int kMaxOffsetHours = 23;

// The type name Salesforce's JSON reader gives in its messages for a field kind.
std::string_view readerType(FieldKind kind) {
  switch (kind) {
    case FieldKind::Number:
      return "double";
    case FieldKind::Boolean:
      return "boolean";
    case FieldKind::DateTime:
      return "datetime";
    case FieldKind::ID:
    case FieldKind::Text:
      return "string";
  }
  return "string";
}

// The JSON token and its text as the reader's messages name them: VALUE_STRING value abc.
std::string tokenOf(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::String:
      return "VALUE_STRING value " + *value.asString();
    case json::Value::Kind::Number: {
      const std::string& literal = value.asNumber()->literal;
      const bool whole = literal.find_first_of(".eE") == std::string::npos;
      return std::string(whole ? "VALUE_NUMBER_INT" : "VALUE_NUMBER_FLOAT") + " value " + literal;
    }
    case json::Value::Kind::Bool:
      return *value.asBool() ? "VALUE_TRUE value true" : "VALUE_FALSE value false";
    case json::Value::Kind::Object:
      return "START_OBJECT value {";
    case json::Value::Kind::Array:
      return "START_ARRAY value [";
    case json::Value::Kind::Null:
      break;
  }
  return "VALUE_NULL value null";
}

std::string refusal(const ObjectField& field, const json::Value& value) {
  return "Cannot deserialize instance of " + std::string(readerType(field.kind)) + " from " +
         tokenOf(value);
}

// The number a string holds when it is exactly a JSON number literal.
std::optional<json::Value> numberInText(const std::string& text) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || !(isDigit(text.front()) || text.front() == '-') || !isDigit(text.back())) {
    return std::nullopt;
  }
  auto parsed = json::parse(text);
  if (!parsed || parsed->asNumber() == nullptr || !parsed->asDouble()) return std::nullopt;
  return *parsed;
}

// Reads `count` decimal digits of `text` at `at` into `out`.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// The offset from UTC that `zone` names (Z, +HH:mm, +HHmm), in minutes.
std::optional<int> offsetMinutes(std::string_view zone) {
  if (zone == "Z") return 0;
  if (zone.size() != 5 && zone.size() != 6) return std::nullopt;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  const std::size_t minutesAt = zone.size() == 6 ? 4 : 3;
  if (zone.size() == 6 && zone[3] != ':') return std::nullopt;
  int hours = 0;
  int minutes = 0;
  if (!digits(zone, 1, 2, hours) || !digits(zone, minutesAt, 2, minutes) ||
      hours > kMaxOffsetHours || minutes > 59) {
    return std::nullopt;
  }
  return (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
}

}  // namespace

std::variant<json::Value, std::string> readFieldValue(const ObjectField& field,
                                                      const json::Value& value) {
  if (value.isNull()) return value;
  switch (field.kind) {
    case FieldKind::ID:
    case FieldKind::Text:
      if (value.asString() != nullptr) return value;
      break;
    case FieldKind::Number:
      if (value.asNumber() != nullptr && value.asDouble()) return value;
      if (value.asString() != nullptr) {
        if (auto number = numberInText(*value.asString())) return *number;
      }
      break;
    case FieldKind::Boolean:
      if (value.asBool() != nullptr) return value;
      break;
    case FieldKind::DateTime:
      if (value.asString() != nullptr && salesforceDateTime(*value.asString())) return value;
      break;
  }
  return refusal(field, value);
}

json::Value answerValue(const ObjectField* field, const json::Value& stored) {
  if (field == nullptr) return stored;
  const std::string* text = stored.asString();
  switch (field->kind) {
    case FieldKind::ID:
    case FieldKind::Text:
      if (text != nullptr && text->empty()) return json::Value();
      break;
    case FieldKind::Number:
      if (const std::optional<double> number = stored.asDouble()) {
        return json::Number{javaDouble(*number)};
      }
      break;
    case FieldKind::Boolean:
      break;
    case FieldKind::DateTime:
      if (text != nullptr) {
        if (auto form = salesforceDateTime(*text)) return *form;
      }
      break;
  }
  return stored;
}

std::optional<std::string> salesforceDateTime(std::string_view text) {
  using namespace std::chrono;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!digits(text, 0, 4, y) || text.substr(4, 1) != "-" || !digits(text, 5, 2, mo) ||
      text.substr(7, 1) != "-" || !digits(text, 8, 2, d) || text.substr(10, 1) != "T" ||
      !digits(text, 11, 2, h) || text.substr(13, 1) != ":" || !digits(text, 14, 2, mi) ||
      text.substr(16, 1) != ":" || !digits(text, 17, 2, s)) {
    return std::nullopt;
  }
  std::size_t at = 19;
  int millis = 0;
  if (at < text.size() && text[at] == '.') {
    const std::size_t first = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == first) return std::nullopt;
    for (std::size_t i = first; i < first + 3; ++i) {
      millis = millis * 10 + (i < at ? text[i] - '0' : 0);
    }
  }
  const std::optional<int> offset = offsetMinutes(text.substr(at));
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  if (!offset || !date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const sys_time<milliseconds> utc = sys_days{date} + hours{h} + minutes{mi} + seconds{s} +
                                     milliseconds{millis} - minutes{*offset};
  const sys_days utcDay = floor<days>(utc);
  const year_month_day utcDate{utcDay};
  const hh_mm_ss clock{utc - utcDay};
  char out[64];
  std::snprintf(
      out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03d+0000", static_cast<int>(utcDate.year()),
      static_cast<unsigned>(utcDate.month()), static_cast<unsigned>(utcDate.day()),
      static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
      static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return std::string(out);
}

std::string javaDouble(double value) {
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // Shortest round-trip digits as d.ddde±x, laid out again.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string digitsText(1, sci[0]);
  if (e > 1) digitsText.append(sci.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);

  std::string out = value < 0 ? "-" : "";
  if (exponent < kPlainExponentMin || exponent > kPlainExponentMax) {
    out += digitsText[0];
    out += '.';
    out += digitsText.size() > 1 ? digitsText.substr(1) : "0";
    return out + "E" + std::to_string(exponent);
  }
  if (exponent < 0) {
    return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digitsText;
  }
  const auto point = static_cast<std::size_t>(exponent + 1);
  if (digitsText.size() <= point) {
    return out + digitsText + std::string(point - digitsText.size(), '0') + ".0";
  }
  return out + digitsText.substr(0, point) + "." + digitsText.substr(point);
}

}  // namespace seatrelay::sandbox

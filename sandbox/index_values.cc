// The value checks of the leaf field types: numbers (coerced from strings and truncated unless
// "coerce" is false), booleans, keywords and text, dates read with the field's format.
#include "index_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "date_formats.h"

namespace seatrelay::sandbox {
namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;

struct IntegerRange {
  std::int64_t min;
  std::int64_t max;
  const char* name;  // "a long", "an integer"...
};

IntegerRange rangeOf(FieldType type) {
  switch (type) {
    case FieldType::Integer:
      return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
              "an integer"};
    case FieldType::Short:
      return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(),
              "a short"};
    case FieldType::Byte:
      return {std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max(),
              "a byte"};
    default:
      return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
              "a long"};
  }
}

const char* javaClass(FieldType type) {
  switch (type) {
    case FieldType::Integer:
      return "Integer";
    case FieldType::Short:
      return "Short";
    case FieldType::Byte:
      return "Byte";
    case FieldType::Double:
      return "Double";
    case FieldType::Float:
      return "Float";
    default:
      return "Long";
  }
}

LeafValue indexed(json::Value value) { return {LeafValue::Outcome::Indexed, std::move(value), {}}; }

LeafValue malformed(std::string type, std::string reason) {
  return {
      LeafValue::Outcome::Malformed, {}, searchFailure(400, std::move(type), std::move(reason))};
}

std::string tokenName(const json::Value& value) {
  if (const bool* b = value.asBool()) return *b ? "VALUE_TRUE" : "VALUE_FALSE";
  if (value.asNumber() != nullptr) return value.asInt() ? "VALUE_NUMBER_INT" : "VALUE_NUMBER_FLOAT";
  return "VALUE_STRING";
}

// What Elasticsearch answers for a value that a numeric field takes in no form: a boolean, or
// a string when the field does not coerce; nullopt for any other value.
std::optional<LeafValue> notNumeric(const FieldMapping& field, const json::Value& value,
                                    bool coerce) {
  if (value.asBool() != nullptr) {
    return malformed("x_content_parse_exception",
                     "Current token (" + tokenName(value) +
                         ") not numeric, can not use numeric value accessors");
  }
  if (value.asString() != nullptr && !coerce) {
    return malformed("illegal_argument_exception",
                     std::string(javaClass(field.type)) + " value passed as String");
  }
  return std::nullopt;
}

LeafValue indexInteger(const FieldMapping& field, const json::Value& value, bool coerce) {
  const IntegerRange range = rangeOf(field.type);
  const std::string text = value.asString() ? value.text() : json::write(value);
  const std::string outOfRange = "Value [" + text + "] is out of range for " + range.name;
  if (auto refused = notNumeric(field, value, coerce)) return std::move(*refused);
  if (const auto whole = value.asInt()) {
    if (*whole < range.min || *whole > range.max)
      return malformed("illegal_argument_exception", outOfRange);
    return indexed(json::Value(*whole));
  }
  std::optional<double> number = value.asString() ? parseJavaDouble(text) : value.asDouble();
  if (!number || std::isnan(*number)) {
    return malformed("illegal_argument_exception", "For input string: \"" + text + "\"");
  }
  if (std::fabs(*number) >= kTwoTo63 || std::trunc(*number) < static_cast<double>(range.min) ||
      std::trunc(*number) > static_cast<double>(range.max)) {
    return malformed("illegal_argument_exception", outOfRange);
  }
  if (!coerce && std::trunc(*number) != *number) {
    return malformed("illegal_argument_exception", "Value [" + text + "] has a decimal part");
  }
  return indexed(json::Value(static_cast<std::int64_t>(std::trunc(*number))));
}

LeafValue indexDecimal(const FieldMapping& field, const json::Value& value, bool coerce) {
  const std::string text = value.asString() ? value.text() : json::write(value);
  if (auto refused = notNumeric(field, value, coerce)) return std::move(*refused);
  const std::optional<double> number = value.asString() ? parseJavaDouble(text) : value.asDouble();
  if (!number) return malformed("number_format_exception", "For input string: \"" + text + "\"");
  const double kept =
      field.type == FieldType::Float ? static_cast<double>(static_cast<float>(*number)) : *number;
  if (!std::isfinite(kept)) {
    std::string reason = "[";
    reason += typeName(field.type);
    reason += "] supports only finite values, but got [";
    reason += std::isnan(kept) ? "NaN" : kept > 0 ? "Infinity" : "-Infinity";
    reason += "]";
    return malformed("illegal_argument_exception", std::move(reason));
  }
  return indexed(json::Value(kept));
}

LeafValue indexDate(const FieldMapping& field, const json::Value& value) {
  const json::Value* given = parameter(field, "format");
  const std::string formatText = given != nullptr ? given->text() : std::string(kDefaultDateFormat);
  const auto format = DateFormat::parse(formatText);
  const std::string text = value.asString() ? value.text() : json::write(value);
  if (text.empty()) return malformed("illegal_argument_exception", "cannot parse empty date");
  if (format) {
    if (const auto millis = format->millis(text)) return indexed(json::Value(*millis));
  }
  LeafValue refused =
      malformed("illegal_argument_exception",
                "failed to parse date field [" + text + "] with format [" + formatText + "]");
  const std::string detail = format && !format->hasAlternatives()
                                 ? "Text '" + text + "' could not be parsed at index " +
                                       std::to_string(format->errorIndex(text))
                                 : "Failed to parse with all enclosed parsers";
  refused.cause = causedBy(refused.cause, searchFailure(400, "date_time_parse_exception", detail));
  return refused;
}

}  // namespace

LeafValue indexLeaf(const FieldMapping& field, const json::Value& given, bool coerceDefault) {
  const json::Value* nullValue = parameter(field, "null_value");
  if (given.isNull() && (nullValue == nullptr || nullValue->isNull())) return {};
  const json::Value& value = given.isNull() ? *nullValue : given;
  const bool coerce = flag(field, "coerce", coerceDefault);
  const bool emptyText = value.asString() != nullptr && value.text().empty();
  switch (field.type) {
    case FieldType::Long:
    case FieldType::Integer:
    case FieldType::Short:
    case FieldType::Byte:
      if (emptyText && coerce) return {};
      return indexInteger(field, value, coerce);
    case FieldType::Double:
    case FieldType::Float:
      if (emptyText && coerce) return {};
      return indexDecimal(field, value, coerce);
    case FieldType::Boolean:
      if (const bool* b = value.asBool()) return indexed(json::Value(*b));
      if (value.asString() && (value.text() == "true" || value.text() == "false")) {
        return indexed(json::Value(value.text() == "true"));
      }
      if (value.asNumber() != nullptr) {
        return malformed("x_content_parse_exception",
                         "Current token (" + tokenName(value) + ") not of boolean type");
      }
      return malformed(
          "illegal_argument_exception",
          "Failed to parse value [" + value.text() + "] as only [true] or [false] are allowed.");
    case FieldType::Date:
      return indexDate(field, value);
    default: {  // keyword and text take any scalar as text
      const std::string text = value.asString() ? value.text() : json::write(value);
      const json::Value* ignoreAbove = parameter(field, "ignore_above");
      // ignore_above counts characters, not bytes.
      const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      });
      if (field.type == FieldType::Keyword && ignoreAbove != nullptr && ignoreAbove->asInt() &&
          characters > *ignoreAbove->asInt()) {
        return {LeafValue::Outcome::TooLong, {}, {}};
      }
      return indexed(json::Value(text));
    }
  }
}

std::optional<std::int64_t> parseJavaLong(std::string_view text) {
  std::string_view digitsPart = text;
  if (!digitsPart.empty() && (digitsPart.front() == '+' || digitsPart.front() == '-')) {
    digitsPart.remove_prefix(1);
  }
  if (digitsPart.empty() || digitsPart.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + (text.front() == '+' ? 1 : 0),
                                            text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parseJavaDouble(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return std::nullopt;
  std::string core = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
  std::string_view body = core;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  if (body == "NaN") return std::nan("");
  if (body == "Infinity") return core[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  if (!core.empty() && std::string_view("fFdD").find(core.back()) != std::string_view::npos) {
    core.pop_back();
  }
  if (core.empty() || core.find_first_of("xXnNiI") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(core.c_str(), &end);
  if (end != core.c_str() + core.size()) return std::nullopt;
  return value;
}

std::string valuePreview(const json::Value& value) {
  if (value.isNull()) return "null";
  if (value.asString() != nullptr) return value.text();
  if (const json::Array* items = value.asArray()) {
    std::string out = "[";
    for (std::size_t i = 0; i < items->size(); ++i) {
      out += (i > 0 ? ", " : "") + valuePreview((*items)[i]);
    }
    return out + "]";
  }
  if (const json::Object* members = value.asObject()) {
    std::string out = "{";
    for (std::size_t i = 0; i < members->size(); ++i) {
      out += (i > 0 ? ", " : "") + (*members)[i].first + "=" + valuePreview((*members)[i].second);
    }
    return out + "}";
  }
  return json::write(value);
}

}  // namespace seatrelay::sandbox

// The compact JSON writer and the constructors of values. Strings are escaped so the text is
// safe inside HTML and JavaScript ("<", ">", "&", U+2028, U+2029); bytes that are not UTF-8
// become \ufffd one by one. Doubles are laid out the way ECMAScript's Number-to-String does,
// from std::to_chars' shortest round-trip digits.
#include "platform/json.h"

#include <array>
#include <charconv>
#include <cmath>

#include "platform/ascii_scan.h"
#include "platform/utf8.h"

namespace seatrelay::json {
namespace {

void writeValue(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      out += "null";
      break;
    case Value::Kind::Bool:
      out += *value.asBool() ? "true" : "false";
      break;
    case Value::Kind::Number:
      out += value.asNumber()->literal;
      break;
    case Value::Kind::String:
      appendString(out, *value.asString());
      break;
    case Value::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& item : *value.asArray()) {
        if (!first) out += ',';
        first = false;
        writeValue(out, item);
      }
      out += ']';
      break;
    }
    case Value::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [name, member] : *value.asObject()) {
        if (!first) out += ',';
        first = false;
        appendString(out, name);
        out += ':';
        writeValue(out, member);
      }
      out += '}';
      break;
    }
  }
}

}  // namespace

Value::Value(std::int64_t i) {
  Number number;
  appendInt(number.literal, i);
  data_ = std::move(number);
}

Value::Value(double d) {
  if (!std::isfinite(d)) return;  // stays null
  Number number;
  appendDouble(number.literal, d);
  data_ = std::move(number);
}

std::string Value::text() const {
  const std::string* s = asString();
  return s != nullptr ? *s : std::string();
}

const Value* Value::find(std::string_view name) const {
  const Object* members = asObject();
  if (members == nullptr) return nullptr;
  for (auto it = members->rbegin(); it != members->rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

std::string write(const Value& value) {
  std::string out;
  writeValue(out, value);
  return out;
}

void appendValue(std::string& out, const Value& value) { writeValue(out, value); }

// Bytes written as they are: printable ASCII but '"', '\\', '<', '>' and '&'.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<std::size_t>(c)] = false;
  return plain;
}();

void appendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  // Bytes that stand for themselves are copied in runs; the scan stops only where something
  // must be escaped or replaced, or at a character beyond ASCII.
  std::size_t run = 0;
  const auto flush = [&](std::size_t end) { out.append(text, run, end - run); };
  std::size_t i = 0;
  while (true) {
    i = platform::ascii::plainRunEnd<'"', '\\', '<', '>', '&'>(text, i, kPlainBytes);
    if (i >= text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      flush(i);
      switch (byte) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:  // other control characters, "<", ">" and "&"
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
      }
      run = ++i;
      continue;
    }
    const platform::utf8::Step step = platform::utf8::step(text.substr(i));
    if (step.valid) {
      const std::string_view piece = text.substr(i, step.length);
      if (piece != "\xE2\x80\xA8" && piece != "\xE2\x80\xA9") {
        i += step.length;
        continue;
      }
      flush(i);
      out += piece == "\xE2\x80\xA8" ? "\\u2028" : "\\u2029";
      i += step.length;
    } else {
      flush(i);
      out += "\\ufffd";
      ++i;  // each stray byte gets its own replacement
    }
    run = i;
  }
  flush(i);
  out += '"';
}

void appendInt(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendDouble(std::string& out, double value) {
  if (value == 0) {
    out += std::signbit(value) ? "-0" : "0";
    return;
  }
  // Shortest round-trip digits, as d.ddde±x; then laid out by ECMAScript's rules, where the
  // decimal point sits `point` digits after the first one.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = sci.find('e');
  std::string digits(1, sci[0]);
  if (e > 1) digits.append(sci.substr(2, e - 2));
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  const int k = static_cast<int>(digits.size());
  const int point = exponent + 1;

  if (value < 0) out += '-';
  if (k <= point && point <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(point - k), '0');
  } else if (0 < point && point <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  } else if (-6 < point && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    appendInt(out, exponent < 0 ? -exponent : exponent);
  }
}

}  // namespace seatrelay::json

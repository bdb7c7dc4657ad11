// The JSON reader: a recursive descent parser with a depth bound, so a hostile answer cannot
// exhaust the stack. Strings grow by appending runs of plain bytes, which keeps the work linear.
// Numbers keep their literal; asInt() and asDouble() convert them on demand with from_chars.
#include "platform/json.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/utf8.h"

namespace seatrelay::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal exponent of the leading significant digit of a valid number literal that
// from_chars found out of range: positive means overflow, negative underflow.
std::int64_t decimalMagnitude(std::string_view literal) {
  constexpr std::int64_t kClamp = 1'000'000'000'000'000;  // far beyond any double exponent
  std::int64_t exponent = 0;
  if (const auto e = literal.find_first_of("eE"); e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = literal[i] == '-';
    if (literal[i] == '-' || literal[i] == '+') ++i;
    for (; i < literal.size() && exponent < kClamp; ++i)
      exponent = exponent * 10 + (literal[i] - '0');
    if (negative) exponent = -exponent;
    literal = literal.substr(0, e);
  }
  const std::size_t point = std::min(literal.find('.'), literal.size());
  const std::size_t first = literal.find_first_of("123456789");
  if (first == std::string_view::npos) return std::numeric_limits<std::int64_t>::min();
  const auto position = first < point ? static_cast<std::int64_t>(point - first - 1)
                                      : -static_cast<std::int64_t>(first - point);
  return position + exponent;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  platform::Expected<Value> run() {
    Value value;
    skipSpace();
    if (!parseValue(value, 0)) return platform::Error{error_};
    skipSpace();
    if (pos_ != text_.size()) {
      fail("unexpected data after the value");
      return platform::Error{error_};
    }
    return value;
  }

 private:
  bool fail(std::string_view what) {
    error_ = "invalid JSON at byte " + std::to_string(pos_) + ": " + std::string(what);
    return false;
  }
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  bool next(char c) { return !atEnd() && peek() == c; }

  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      ++pos_;
  }

  // `depth` counts the arrays and objects that enclose the value.
  bool parseValue(Value& out, std::size_t depth) {
    if (atEnd()) return fail("unexpected end of input");
    switch (peek()) {
      case '{':
      case '[':
        return parseContainer(out, depth + 1);
      case '"': {
        std::string text;
        if (!parseString(text)) return false;
        out = Value(std::move(text));
        return true;
      }
      case 't':
        return parseWord("true", Value(true), out);
      case 'f':
        return parseWord("false", Value(false), out);
      case 'n':
        return parseWord("null", Value(), out);
      default:
        return parseNumber(out);
    }
  }

  bool parseWord(std::string_view word, Value value, Value& out) {
    if (text_.substr(pos_, word.size()) != word) return fail("invalid literal");
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  // An array or an object; their members are read by the same loop.
  bool parseContainer(Value& out, std::size_t depth) {
    if (depth > kMaxDepth) return fail("nested too deeply");
    const bool isObject = text_[pos_++] == '{';
    const char close = isObject ? '}' : ']';
    Array items;
    Object members;
    skipSpace();
    if (next(close)) {
      ++pos_;
    } else {
      while (true) {
        skipSpace();
        Value* slot = nullptr;
        if (isObject) {
          if (!next('"')) return fail("expected a member name");
          auto& member = members.emplace_back();
          if (!parseString(member.first)) return false;
          skipSpace();
          if (!next(':')) return fail("expected ':'");
          ++pos_;
          skipSpace();
          slot = &member.second;
        } else {
          slot = &items.emplace_back();
        }
        if (!parseValue(*slot, depth)) return false;
        skipSpace();
        if (next(',')) {
          ++pos_;
        } else if (next(close)) {
          ++pos_;
          break;
        } else {
          return fail(isObject ? "expected ',' or '}'" : "expected ',' or ']'");
        }
      }
    }
    out = isObject ? Value(std::move(members)) : Value(std::move(items));
    return true;
  }

  // The four hexadecimal digits at `at`, or nullopt.
  std::optional<char32_t> hex4(std::size_t at) const {
    if (at + 4 > text_.size()) return std::nullopt;
    std::uint32_t value = 0;
    const char* end = text_.data() + at + 4;
    const auto result = std::from_chars(text_.data() + at, end, value, 16);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return static_cast<char32_t>(value);
  }

  bool parseEscape(std::string& out) {
    static constexpr std::string_view kNames = "\"\\/bfnrt";
    static constexpr std::string_view kChars = "\"\\/\b\f\n\r\t";
    if (atEnd()) return fail("unexpected end of input in a string");
    if (const std::size_t index = kNames.find(peek()); index != std::string_view::npos) {
      out += kChars[index];
      ++pos_;
      return true;
    }
    if (peek() != 'u') return fail("invalid escape");
    const auto unit = hex4(++pos_);
    if (!unit) return fail("invalid \\u escape");
    pos_ += 4;
    char32_t cp = *unit;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const auto low = text_.substr(pos_, 2) == "\\u" ? hex4(pos_ + 2) : std::nullopt;
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        pos_ += 6;
      } else {
        cp = 0xFFFD;  // a high surrogate without its low half
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a low surrogate alone
    }
    platform::utf8::append(out, cp);
    return true;
  }

  bool parseString(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      const std::size_t runStart = pos_;
      while (!atEnd()) {
        const auto byte = static_cast<unsigned char>(peek());
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
        ++pos_;
      }
      out.append(text_, runStart, pos_ - runStart);
      if (atEnd()) return fail("unexpected end of input in a string");
      const auto byte = static_cast<unsigned char>(peek());
      if (byte == '"') {
        ++pos_;
        return true;
      }
      if (byte == '\\') {
        ++pos_;
        if (!parseEscape(out)) return false;
      } else if (byte < 0x20) {
        return fail("control character in a string");
      } else {
        const platform::utf8::Step step = platform::utf8::step(text_.substr(pos_));
        if (step.valid) {
          out.append(text_, pos_, step.length);
        } else {
          out += platform::utf8::kReplacement;
        }
        pos_ += step.length;
      }
    }
  }

  bool parseNumber(Value& out) {
    const std::size_t start = pos_;
    const auto digits = [this] {
      const std::size_t from = pos_;
      while (!atEnd() && isDigit(peek())) ++pos_;
      return pos_ > from;
    };
    if (next('-')) ++pos_;
    if (atEnd() || !isDigit(peek())) return fail("expected a value");
    if (next('0')) {
      ++pos_;
    } else {
      digits();
    }
    if (next('.')) {
      ++pos_;
      if (!digits()) return fail("expected a digit after '.'");
    }
    if (next('e') || next('E')) {
      ++pos_;
      if (next('+') || next('-')) ++pos_;
      if (!digits()) return fail("expected a digit in the exponent");
    }
    out = Value(Number{std::string(text_.substr(start, pos_ - start))});
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

platform::Expected<Value> parse(std::string_view text) { return Parser(text).run(); }

std::optional<std::int64_t> Value::asInt() const {
  const Number* number = asNumber();
  if (number == nullptr) return std::nullopt;
  const std::string& literal = number->literal;
  if (literal.find_first_of(".eE") != std::string::npos) return std::nullopt;
  std::int64_t result = 0;
  const char* end = literal.data() + literal.size();
  const auto converted = std::from_chars(literal.data(), end, result);
  if (converted.ec != std::errc() || converted.ptr != end) return std::nullopt;
  return result;
}

std::optional<double> Value::asDouble() const {
  const Number* number = asNumber();
  if (number == nullptr) return std::nullopt;
  const std::string& literal = number->literal;
  double result = 0;
  const char* end = literal.data() + literal.size();
  const auto converted = std::from_chars(literal.data(), end, result);
  if (converted.ec == std::errc::result_out_of_range && converted.ptr == end) {
    if (decimalMagnitude(literal) > 0) return std::nullopt;  // beyond the largest double
    return literal[0] == '-' ? -0.0 : 0.0;                   // below the smallest: rounds to 0
  }
  if (converted.ec != std::errc() || converted.ptr != end) return std::nullopt;
  return result;
}

}  // namespace seatrelay::json

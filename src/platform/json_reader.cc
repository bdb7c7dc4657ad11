// The pull reader: a state machine over the text with a stack of the open arrays and objects
// instead of recursion. A string without escapes or ill-formed UTF-8 is handed out as a view of
// the input; only the others are decoded into a buffer that is reused from string to string.
// Number literals are converted on demand with from_chars.
#include "platform/json_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <system_error>

#include "platform/ascii_scan.h"
#include "platform/utf8.h"

namespace seatrelay::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes a string holds as they are: ASCII from the space on, except the quote and the
// backslash. A table, since strings are most of an answer's bytes.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int byte = 0x20; byte < 0x80; ++byte) plain[byte] = byte != '"' && byte != '\\';
  return plain;
}();

// The end of the run of plain bytes that starts at `from`.
std::size_t plainRunEnd(std::string_view text, std::size_t from) {
  return platform::ascii::plainRunEnd<'"', '\\'>(text, from, kPlainBytes);
}

// The four hexadecimal digits at `at` of `text`, or nullopt.
std::optional<char32_t> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = text.data() + at + 4;
  const auto result = std::from_chars(text.data() + at, end, value, 16);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return static_cast<char32_t>(value);
}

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

}  // namespace

Token Reader::next() {
  if (!error_.empty()) return Token::Error;
  skipSpace();
  switch (expect_) {
    case Expect::Value:
      return value();
    case Expect::FirstItem:
      return at(']') ? close(Token::EndArray) : value();
    case Expect::FirstMember:
      return at('}') ? close(Token::EndObject) : name();
    case Expect::Separator:
      break;
  }
  if (open_.empty()) {
    return pos_ == input_.size() ? Token::End : fail("unexpected data after the value");
  }
  const bool inObject = open_.back() == '{';
  if (at(',')) {
    ++pos_;
    skipSpace();
    return inObject ? name() : value();
  }
  if (at(inObject ? '}' : ']')) return close(inObject ? Token::EndObject : Token::EndArray);
  return fail(inObject ? "expected ',' or '}'" : "expected ',' or ']'");
}

bool Reader::skipRest(Token first) {
  switch (first) {
    case Token::String:
    case Token::Number:
    case Token::True:
    case Token::False:
    case Token::Null:
      return true;
    case Token::BeginObject:
    case Token::BeginArray:
      break;
    default:
      return false;
  }
  const std::size_t inside = open_.size();
  while (open_.size() >= inside) {
    if (next() == Token::Error) return false;
  }
  return true;
}

Token Reader::fail(std::string_view what) {
  error_ = "invalid JSON at byte " + std::to_string(pos_) + ": " + std::string(what);
  return Token::Error;
}

void Reader::skipSpace() {
  while (pos_ < input_.size()) {
    const char c = input_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

Token Reader::value() {
  if (pos_ >= input_.size()) return fail("unexpected end of input");
  switch (input_[pos_]) {
    case '{':
      return open(Token::BeginObject, Expect::FirstMember);
    case '[':
      return open(Token::BeginArray, Expect::FirstItem);
    case '"':
      if (!readString()) return Token::Error;
      expect_ = Expect::Separator;
      return Token::String;
    case 't':
      return word("true", Token::True);
    case 'f':
      return word("false", Token::False);
    case 'n':
      return word("null", Token::Null);
    default:
      return number();
  }
}

Token Reader::name() {
  if (!at('"')) return fail("expected a member name");
  if (!readString()) return Token::Error;
  skipSpace();
  if (!at(':')) return fail("expected ':'");
  ++pos_;
  expect_ = Expect::Value;
  return Token::Name;
}

Token Reader::open(Token token, Expect first) {
  if (open_.size() >= kMaxDepth) return fail("nested too deeply");
  open_ += input_[pos_++];
  expect_ = first;
  return token;
}

Token Reader::close(Token token) {
  ++pos_;
  open_.pop_back();
  expect_ = Expect::Separator;
  return token;
}

Token Reader::word(std::string_view word, Token token) {
  if (input_.substr(pos_, word.size()) != word) return fail("invalid literal");
  pos_ += word.size();
  expect_ = Expect::Separator;
  return token;
}

Token Reader::number() {
  const std::size_t start = pos_;
  const auto digits = [this] {
    const std::size_t from = pos_;
    while (pos_ < input_.size() && isDigit(input_[pos_])) ++pos_;
    return pos_ > from;
  };
  if (at('-')) ++pos_;
  if (pos_ >= input_.size() || !isDigit(input_[pos_])) return fail("expected a value");
  if (at('0')) {
    ++pos_;
  } else {
    digits();
  }
  if (at('.')) {
    ++pos_;
    if (!digits()) return fail("expected a digit after '.'");
  }
  if (at('e') || at('E')) {
    ++pos_;
    if (at('+') || at('-')) ++pos_;
    if (!digits()) return fail("expected a digit in the exponent");
  }
  text_ = input_.substr(start, pos_ - start);
  expect_ = Expect::Separator;
  return Token::Number;
}

// Most strings are their own bytes: those are only scanned. At the first escape or ill-formed
// byte the part scanned so far is copied and the rest decoded after it.
bool Reader::readString() {
  const std::size_t start = ++pos_;  // past the opening quote
  while (true) {
    pos_ = plainRunEnd(input_, pos_);
    if (pos_ >= input_.size() || static_cast<unsigned char>(input_[pos_]) < 0x80) break;
    const platform::utf8::Step step = platform::utf8::step(input_.substr(pos_));
    if (!step.valid) break;
    pos_ += step.length;
  }
  if (at('"')) {
    text_ = input_.substr(start, pos_ - start);
    ++pos_;
    return true;
  }
  scratch_.assign(input_, start, pos_ - start);
  if (!readEscapedString()) return false;
  text_ = scratch_;
  return true;
}

bool Reader::readEscapedString() {
  while (true) {
    const std::size_t runStart = pos_;
    pos_ = plainRunEnd(input_, pos_);
    scratch_.append(input_, runStart, pos_ - runStart);
    if (pos_ >= input_.size()) return failed("unexpected end of input in a string");
    const auto byte = static_cast<unsigned char>(input_[pos_]);
    if (byte == '"') {
      ++pos_;
      return true;
    }
    if (byte == '\\') {
      ++pos_;
      if (!readEscape()) return false;
    } else if (byte < 0x20) {
      return failed("control character in a string");
    } else {
      const platform::utf8::Step step = platform::utf8::step(input_.substr(pos_));
      if (step.valid) {
        scratch_.append(input_, pos_, step.length);
      } else {
        scratch_ += platform::utf8::kReplacement;
      }
      pos_ += step.length;
    }
  }
}

bool Reader::readEscape() {
  static constexpr std::string_view kNames = "\"\\/bfnrt";
  static constexpr std::string_view kChars = "\"\\/\b\f\n\r\t";
  if (pos_ >= input_.size()) return failed("unexpected end of input in a string");
  if (const std::size_t index = kNames.find(input_[pos_]); index != std::string_view::npos) {
    scratch_ += kChars[index];
    ++pos_;
    return true;
  }
  if (input_[pos_] != 'u') return failed("invalid escape");
  const auto unit = hex4(input_, ++pos_);
  if (!unit) return failed("invalid \\u escape");
  pos_ += 4;
  char32_t cp = *unit;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    const auto low = input_.substr(pos_, 2) == "\\u" ? hex4(input_, pos_ + 2) : std::nullopt;
    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
      pos_ += 6;
    } else {
      cp = 0xFFFD;  // a high surrogate without its low half
    }
  } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
    cp = 0xFFFD;  // a low surrogate alone
  }
  platform::utf8::append(scratch_, cp);
  return true;
}

std::optional<std::int64_t> toInt(std::string_view literal) {
  if (literal.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  std::int64_t result = 0;
  const char* end = literal.data() + literal.size();
  const auto converted = std::from_chars(literal.data(), end, result);
  if (converted.ec != std::errc() || converted.ptr != end) return std::nullopt;
  return result;
}

std::optional<double> toDouble(std::string_view literal) {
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

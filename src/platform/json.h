// JSON values, a strict reader and the compact writer.
// Reading: RFC 8259 text; invalid UTF-8 and unpaired surrogate escapes become U+FFFD; numbers
// keep their literal so callers can tell 5 from 5.0; nesting is bounded so a hostile answer
// cannot exhaust the stack; time is linear in the input.
// Writing: compact, with "<", ">", "&", U+2028 and U+2029 escaped, invalid UTF-8 as \ufffd,
// floats in ECMAScript's Number-to-String form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/expected.h"
#include "platform/json_reader.h"

namespace seatrelay::json {

class Value;
using Array = std::vector<Value>;
// Members in document order; a name given twice is kept twice (lookups take the later one).
using Object = std::vector<std::pair<std::string, Value>>;

// A JSON number, kept as its literal text (as read, or as written for a constructed value).
struct Number {
  std::string literal;
};

class Value {
 public:
  // The enumerators share their names with the types above on purpose (Kind::Array is an
  // Array); GCC's -Wshadow flags that, so it is silenced for this one line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
  enum class Kind { Null, Bool, Number, String, Array, Object };
#pragma GCC diagnostic pop

  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::int64_t i);
  Value(int i) : Value(static_cast<std::int64_t>(i)) {}
  // A double that is not finite becomes null, as ECMAScript's JSON.stringify does.
  Value(double d);
  Value(Number n) : data_(std::move(n)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::Null; }

  // Each returns nullptr when the value is of another kind.
  const bool* asBool() const { return std::get_if<bool>(&data_); }
  const Number* asNumber() const { return std::get_if<Number>(&data_); }
  const std::string* asString() const { return std::get_if<std::string>(&data_); }
  const Array* asArray() const { return std::get_if<Array>(&data_); }
  const Object* asObject() const { return std::get_if<Object>(&data_); }
  Array* asArray() { return std::get_if<Array>(&data_); }
  Object* asObject() { return std::get_if<Object>(&data_); }

  // A number written without fraction or exponent that fits in 64 signed bits.
  std::optional<std::int64_t> asInt() const;
  // Any number within the range of a double.
  std::optional<double> asDouble() const;

  // The string's text; the empty text for any other kind.
  std::string text() const;

  // The value of the member named exactly `name` (the later one when named twice), or
  // nullptr when this is not an object or has no such member.
  const Value* find(std::string_view name) const;

 private:
  std::variant<std::nullptr_t, bool, Number, std::string, Array, Object> data_;
};

// Reads one JSON text (surrounding white space allowed, nothing else) into a tree, through
// json::Reader, whose failure text it returns.
platform::Expected<Value> parse(std::string_view text);

class Reader;
enum class Token;
// Reads into `out` the value whose first token `first` the reader has just returned: a tree of
// one value of a larger text read token by token. False when the text turns out malformed.
bool readValue(Reader& reader, Token first, Value& out);

// The compact JSON form of a value; a number is written as its literal, unchecked.
std::string write(const Value& value);
// The same form, appended to `out`.
void appendValue(std::string& out, const Value& value);

// Appends pieces of the compact form, for writers that build a document directly.
void appendString(std::string& out, std::string_view text);
void appendInt(std::string& out, std::int64_t value);
// Precondition: value is finite.
void appendDouble(std::string& out, double value);

}  // namespace seatrelay::json

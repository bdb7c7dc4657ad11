// json::parse: the tree of values built from the pull reader's tokens, so the tree and the
// one-pass decoders accept the same texts. Recursion follows the nesting, which the reader
// bounds. Numbers keep their literal; asInt() and asDouble() convert them on demand.
#include <utility>

#include "platform/json.h"
#include "platform/json_reader.h"

namespace seatrelay::json {
namespace {

// Builds the value that begins with `token`; false when the reader failed.
bool build(Reader& reader, Token token, Value& out) {
  switch (token) {
    case Token::BeginObject: {
      Object members;
      while (true) {
        const Token next = reader.next();
        if (next == Token::EndObject) break;
        if (next != Token::Name) return false;
        auto& member = members.emplace_back(std::string(reader.text()), Value());
        if (!build(reader, reader.next(), member.second)) return false;
      }
      out = Value(std::move(members));
      return true;
    }
    case Token::BeginArray: {
      Array items;
      while (true) {
        const Token next = reader.next();
        if (next == Token::EndArray) break;
        if (!build(reader, next, items.emplace_back())) return false;
      }
      out = Value(std::move(items));
      return true;
    }
    case Token::String:
      out = Value(std::string(reader.text()));
      return true;
    case Token::Number:
      out = Value(Number{std::string(reader.text())});
      return true;
    case Token::True:
      out = Value(true);
      return true;
    case Token::False:
      out = Value(false);
      return true;
    case Token::Null:
      out = Value();
      return true;
    default:
      return false;
  }
}

}  // namespace

bool readValue(Reader& reader, Token first, Value& out) { return build(reader, first, out); }

platform::Expected<Value> parse(std::string_view text) {
  Reader reader(text);
  Value value;
  if (!build(reader, reader.next(), value) || reader.next() != Token::End) {
    return platform::Error{reader.error()};
  }
  return value;
}

std::optional<std::int64_t> Value::asInt() const {
  const Number* number = asNumber();
  if (number == nullptr) return std::nullopt;
  return toInt(number->literal);
}

std::optional<double> Value::asDouble() const {
  const Number* number = asNumber();
  if (number == nullptr) return std::nullopt;
  return toDouble(number->literal);
}

}  // namespace seatrelay::json

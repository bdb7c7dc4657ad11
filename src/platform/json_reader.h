// A pull reader of JSON text: it hands out one token at a time (object and array bounds, member
// names, strings, number literals, true, false, null), so a caller can fill its own structures
// in one pass without a tree of values. It is the one tokenizer of the project: json::parse
// builds its tree from it, so both accept the same texts and fail with the same texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seatrelay::json {

// Deepest nesting of arrays and objects that the reader accepts.
inline constexpr std::size_t kMaxDepth = 512;

enum class Token {
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
  Name,  // a member name; the member's value comes next
  String,
  Number,
  True,
  False,
  Null,
  End,    // the one top-level value is complete and only white space follows it
  Error,  // the text is not one JSON text (RFC 8259); see error()
};

// Reads one JSON text: surrounding white space allowed, nothing else. Invalid UTF-8 and unpaired
// surrogate escapes become U+FFFD, one per maximal ill-formed subpart; nesting deeper than
// kMaxDepth is refused; time is linear in the input.
class Reader {
 public:
  // `text` must outlive the reader.
  explicit Reader(std::string_view text) : input_(text) {}

  // The next token. Once Error is returned every later call returns Error; once End is returned
  // every later call returns End.
  Token next();

  // For the Name or String token just read, its decoded text; for a Number, its literal as
  // written. Valid until the next call on the reader.
  std::string_view text() const { return text_; }

  // Reads past the rest of the value whose first token next() has just returned: up to and
  // including the matching end of an object or array, nothing for a scalar. False when the
  // text turns out malformed, or when `first` does not begin a value.
  bool skipRest(Token first);

  // Reads past the next value whole; false when the text turns out malformed.
  bool skipValue() { return skipRest(next()); }

  // Arrays and objects open at this point of the text.
  std::size_t depth() const { return open_.size(); }

  // After an Error token, "invalid JSON at byte N: <what was wrong>"; empty before.
  const std::string& error() const { return error_; }

 private:
  enum class Expect { Value, FirstItem, FirstMember, Separator };

  Token fail(std::string_view what);
  bool failed(std::string_view what) {
    fail(what);
    return false;
  }
  void skipSpace();
  bool at(char c) const { return pos_ < input_.size() && input_[pos_] == c; }
  Token value();
  Token name();
  Token open(Token token, Expect first);
  Token close(Token token);
  Token word(std::string_view word, Token token);
  Token number();
  bool readString();
  bool readEscapedString();
  bool readEscape();

  std::string_view input_;
  std::size_t pos_ = 0;
  Expect expect_ = Expect::Value;
  std::string open_;  // '{' or '[' for each array and object open, outermost first
  std::string_view text_;
  std::string scratch_;  // a decoded string when it differs from its bytes in the input
  std::string error_;
};

// The value of a number literal written without fraction or exponent that fits in 64 signed
// bits; nullopt for any other literal.
std::optional<std::int64_t> toInt(std::string_view literal);

// The value of a number literal within the range of a double (one too small for a double is a
// zero of its sign); nullopt beyond that range or for a text that is not a number literal.
std::optional<double> toDouble(std::string_view literal);

}  // namespace seatrelay::json

// Tests of the pull reader: the token stream of accepted texts, the failure text and byte of each
// kind of fault (the same as json::parse reports), skipping whole values, strings handed out as
// views of the input, and the number conversions.
#include "platform/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/json.h"

namespace seatrelay::json {
namespace {

using namespace std::string_literals;

// The reader's remaining tokens, one word each, up to and including End or Error.
std::string rest(Reader& reader) {
  std::string out;
  // Only End and Error leave the loop, by returning; the other tokens add a word and read on.
  while (true) {
    const Token token = reader.next();
    // The blank goes in before the word, so none leads or trails and the End and Error branches
    // can append directly: an empty array gives "[ ] $".
    if (!out.empty()) out += ' ';
    switch (token) {
      case Token::BeginObject:
        out += '{';
        break;
      case Token::EndObject:
        out += '}';
        break;
      case Token::BeginArray:
        out += '[';
        break;
      case Token::EndArray:
        out += ']';
        break;
      case Token::Name:
        // Names end in ':', strings stand in single quotes and numbers follow '#', so the string
        // "42" and the number 42 give different words. The text is copied before the next call of
        // next().
        out += std::string(reader.text()) + ':';
        break;
      case Token::String:
        out += '\'' + std::string(reader.text()) + '\'';
        break;
      case Token::Number:
        out += '#' + std::string(reader.text());
        break;
      case Token::True:
        out += "true";
        break;
      case Token::False:
        out += "false";
        break;
      case Token::Null:
        out += "null";
        break;
      case Token::End:
        return out + '$';
      case Token::Error:
        // The words read before the fault stay in front of the message, so a failed comparison
        // also shows how far the reader came.
        return out + "! " + reader.error();
    }
  }
}

// The reader works on the caller's bytes, which must live until rest() returns; the result holds
// copies.
std::string tokens(std::string_view text) {
  Reader reader(text);
  return rest(reader);
}

TEST(JsonReader, YieldsTheTokensInDocumentOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"every kind", R"({"a":[1,-2.5e3,"x",true,false,null],"b":{}})",
       "{ a: [ #1 #-2.5e3 'x' true false null ] b: { } } $"},
      {"white space everywhere", " \t\r\n{ \"a\" : [ ] , \"b\" : 0 }\n", "{ a: [ ] b: #0 } $"},
      {"nested arrays", "[[],[[]],{}]", "[ [ ] [ [ ] ] { } ] $"},
      {"bare scalar", "42", "#42 $"},
      {"bare string", R"("s")", "'s' $"},
      {"escaped name", R"({"\u0073ku":1})", "{ sku: #1 } $"},
      {"duplicate names kept", R"({"a":1,"a":2})", "{ a: #1 a: #2 } $"},
      {"empty name", R"({"":1})", "{ : #1 } $"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokens(c.text), c.expected);
  }
}

TEST(JsonReader, NamesTheByteAndTheFaultLikeParse) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"empty input", "", "invalid JSON at byte 0: unexpected end of input"},
      {"cut after a name", R"({"a":)", "invalid JSON at byte 5: unexpected end of input"},
      {"cut after a value", R"({"a":1)", "invalid JSON at byte 6: expected ',' or '}'"},
      {"cut array", "[1", "invalid JSON at byte 2: expected ',' or ']'"},
      {"bad literal", "[tru]", "invalid JSON at byte 1: invalid literal"},
      {"name not a string", "{a:1}", "invalid JSON at byte 1: expected a member name"},
      {"trailing comma in object", R"({"a":1,})", "invalid JSON at byte 7: expected a member name"},
      {"trailing comma in array", "[1,]", "invalid JSON at byte 3: expected a value"},
      {"missing colon", R"({"a" 1})", "invalid JSON at byte 5: expected ':'"},
      {"missing comma", R"({"a":1 "b":2})", "invalid JSON at byte 7: expected ',' or '}'"},
      {"minus alone", "-", "invalid JSON at byte 1: expected a value"},
      {"leading zero", "01", "invalid JSON at byte 1: unexpected data after the value"},
      {"dot without digits", "1.x", "invalid JSON at byte 2: expected a digit after '.'"},
      {"exponent without digits", "1e+",
       "invalid JSON at byte 3: expected a digit in the exponent"},
      {"cut string", R"(["abc)", "invalid JSON at byte 5: unexpected end of input in a string"},
      {"cut escape", R"("ab\)", "invalid JSON at byte 4: unexpected end of input in a string"},
      {"cut after escaped text", R"("\n)",
       "invalid JSON at byte 3: unexpected end of input in a string"},
      {"raw line feed", "\"ab\ncd\"", "invalid JSON at byte 3: control character in a string"},
      {"raw NUL after an escape", "\"\\t\0\""s,
       "invalid JSON at byte 3: control character in a string"},
      {"invalid escape", R"("a\x")", "invalid JSON at byte 3: invalid escape"},
      {"short u escape", R"("\u12")", "invalid JSON at byte 3: invalid \\u escape"},
      {"signed u escape", R"("\u+123")", "invalid JSON at byte 3: invalid \\u escape"},
      {"second value", "{} {}", "invalid JSON at byte 3: unexpected data after the value"},
      {"too deep", std::string(kMaxDepth + 1, '['), "invalid JSON at byte 512: nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader(c.text);
    // The fault may turn up in either step: inside the value, where skipValue() fails, or after
    // it, as in "{} {}", where next() must not return End.
    EXPECT_FALSE(reader.skipValue() && reader.next() == Token::End);
    EXPECT_EQ(reader.error(), c.error);
    EXPECT_EQ(reader.next(), Token::Error) << "a failure is final";
    // The further call of next() must leave the first message in place, not replace it with a
    // later fault.
    EXPECT_EQ(reader.error(), c.error);
    const auto parsed = parse(c.text);
    ASSERT_FALSE(parsed.ok());
    // One expected text serves both readers, so neither the offset nor the wording may differ
    // between Reader and parse().
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(JsonReader, SkipsWholeValues) {
  struct Case {
    const char* name;
    std::string text;  // the value to skip comes after the member name "a"
    std::string after;
  };
  // What is left after the skip still includes the closing brace of the outer object, so the last
  // case ends in "} $" and not in "$" alone.
  const Case cases[] = {
      {"scalar", R"({"a":1,"b":2})", "b: #2 } $"},
      {"string", R"({"a":"x","b":2})", "b: #2 } $"},
      {"object", R"({"a":{"x":[1,{"y":[]}]},"b":2})", "b: #2 } $"},
      {"array", R"({"a":[[1],[2,[3]]],"b":2})", "b: #2 } $"},
      {"last member", R"({"a":[{}]})", "} $"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader(c.text);
    ASSERT_EQ(reader.next(), Token::BeginObject);
    // The name has to be read first: skipValue() then starts at the member's value, not at the
    // name.
    ASSERT_EQ(reader.next(), Token::Name);
    ASSERT_TRUE(reader.skipValue());
    // Only the outer object is still open. A skip that lost count of the brackets in [[1],[2,[3]]]
    // would show here.
    EXPECT_EQ(reader.depth(), 1u);
    EXPECT_EQ(rest(reader), c.after);
  }
}

TEST(JsonReader, SkipsTheRestOfAValueAndRefusesWhatBeginsNone) {
  // Depth runs 1 for the array and 2 for the object in it; skipping the rest of the object must
  // lead back to 1, with the 3 as the next token.
  Reader reader(R"([{"a":[1,2]},3])");
  ASSERT_EQ(reader.next(), Token::BeginArray);
  ASSERT_EQ(reader.next(), Token::BeginObject);
  EXPECT_EQ(reader.depth(), 2u);
  // skipRest() is given the token just read. After BeginObject it reads on through the matching
  // brace, here past the member "a" and its array.
  ASSERT_TRUE(reader.skipRest(Token::BeginObject));
  EXPECT_EQ(reader.depth(), 1u);
  ASSERT_EQ(reader.next(), Token::Number);
  EXPECT_EQ(reader.text(), "3");
  // A number is complete once its token is read, so there is no rest to skip and the call succeeds
  // without moving.
  EXPECT_TRUE(reader.skipRest(Token::Number));
  // EndArray and Name begin no value. The refusal must neither consume input nor put the reader in
  // its failed state, since the closing bracket is still read normally below.
  EXPECT_FALSE(reader.skipRest(Token::EndArray));
  EXPECT_FALSE(reader.skipRest(Token::Name));
  ASSERT_EQ(reader.next(), Token::EndArray);
  EXPECT_EQ(reader.next(), Token::End);
  EXPECT_EQ(reader.next(), Token::End) << "the end is final";
  // After the end there is no value left to skip, which counts as a refusal, not as an empty
  // success.
  EXPECT_FALSE(reader.skipValue());

  Reader malformed(R"({"a":[1,{"b":tru}],"c":1})");
  ASSERT_EQ(malformed.next(), Token::BeginObject);
  ASSERT_EQ(malformed.next(), Token::Name);
  EXPECT_FALSE(malformed.skipValue()) << "a skipped value is still checked";
  // Byte 13 is the t of tru, two levels below the skipped member's value, so nested content is
  // checked as well.
  EXPECT_EQ(malformed.error(), "invalid JSON at byte 13: invalid literal");
}

TEST(JsonReader, HandsOutPlainStringsAsViewsOfTheInput) {
  struct Case {
    const char* name;
    std::string text;
    std::string decoded;
    bool view;  // the text is the input's own bytes
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  // A view is possible only if the decoded text equals the input bytes. An escape, even at the
  // very end, or a byte that must become U+FFFD forces a decoded copy elsewhere.
  const Case cases[] = {
      {"ASCII", R"("plain text")", "plain text", true},
      {"well-formed UTF-8", "\"Soci\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\"",
       "Soci\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", true},
      {"empty", R"("")", "", true},
      {"escape at the end", R"("ab\n")", "ab\n", false},
      {"escape first", R"("\u00e9t\u00e9")", "\xC3\xA9t\xC3\xA9", false},
      {"ill-formed byte", "\"ab\xFFz\"", "ab" + r + "z", false},
      {"ill-formed after UTF-8", "\"\xC3\xA9\xC3\"", "\xC3\xA9" + r, false},
      {"unpaired surrogate", R"("a\udc00b")", "a" + r + "b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader(c.text);
    ASSERT_EQ(reader.next(), Token::String);
    EXPECT_EQ(reader.text(), c.decoded);
    // The reader was made from c.text itself, so a view points into that buffer; a reader over a
    // copy would fail the view cases. The upper bound is inclusive because an empty view may sit
    // at the very end.
    const bool inside = reader.text().data() >= c.text.data() &&
                        reader.text().data() <= c.text.data() + c.text.size();
    EXPECT_EQ(inside, c.view);
    EXPECT_EQ(reader.next(), Token::End);
  }
}

TEST(JsonReader, ConvertsNumberLiterals) {
  struct Case {
    const char* literal;
    std::optional<std::int64_t> integer;
    std::optional<double> floating;
  };
  const Case cases[] = {
      {"5", 5, 5.0},
      {"-0", 0, -0.0},
      {"5.0", std::nullopt, 5.0},
      {"5e0", std::nullopt, 5.0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"1e999", std::nullopt, std::nullopt},
      {"-1e-400", std::nullopt, -0.0},
      {"five", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(toInt(c.literal), c.integer);
    EXPECT_EQ(toDouble(c.literal), c.floating);
    if (c.floating) {
      // -0.0 == 0.0 holds, so the comparison above cannot see a lost sign.
      EXPECT_EQ(std::signbit(*toDouble(c.literal)), std::signbit(*c.floating));
    }
  }
}

}  // namespace
}  // namespace seatrelay::json

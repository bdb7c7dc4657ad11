// Tests of the JSON reader and writer: accepted grammar, string decoding and replacement,
// number conversions, escapes and float layout, and the fuzz entry over generated inputs.
#include "platform/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "fuzz_inputs.h"

namespace seatrelay::json {
namespace {

using namespace std::string_literals;

TEST(JsonParse, AcceptsOneTextAndRejectsTheRest) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // DEL is accepted because JSON forbids only the control characters below U+0020 in a string. The
  // s suffix on the NUL case keeps the bytes after the NUL; without it the text would end there
  // and test a cut string instead.
  const Case cases[] = {
      {"object", R"({"a":[1,true,false,null,"x",{}]})", true},
      {"surrounding white space", " \t\r\n[ 1 , 2 ]\n", true},
      {"bare scalar", "42", true},
      {"bare null", "null", true},
      {"empty input", "", false},
      {"only white space", "  \n", false},
      {"cut object", R"({"a":1)", false},
      {"cut string", R"(["abc)", false},
      {"cut escape", R"("\u12)", false},
      {"cut literal", "tru", false},
      {"second value", "1 2", false},
      {"trailing comma in array", "[1,]", false},
      {"trailing comma in object", R"({"a":1,})", false},
      {"missing colon", R"({"a" 1})", false},
      {"name not a string", "{a:1}", false},
      {"single quotes", "['a']", false},
      {"raw line feed in string", "\"a\nb\"", false},
      {"raw NUL in string", "\"a\0b\""s, false},
      {"DEL in string", "\"a\x7f\"", true},
      {"invalid escape", R"("\x41")", false},
      {"leading zero", "01", false},
      {"leading plus", "+1", false},
      {"bare fraction", ".5", false},
      {"dot without digits", "1.", false},
      {"exponent without digits", "1e+", false},
      {"minus alone", "-", false},
      {"NaN", "NaN", false},
      {"byte order mark", "\xEF\xBB\xBF{}", false},
      {"upper-case escape hex", R"("\u00E9")", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parse(c.text);
    // error() is read only when the parse failed, so a text that is wrongly accepted prints no
    // message.
    EXPECT_EQ(result.ok(), c.ok) << (result.ok() ? "" : result.error());
  }
}

TEST(JsonParse, ReportsWhereItStopped) {
  const auto result = parse(R"({"a":1,})");
  ASSERT_FALSE(result.ok());
  // Counting from 0, byte 7 is the closing brace: the comma at byte 6 is valid in itself, and the
  // fault is that no name follows it.
  EXPECT_EQ(result.error(), "invalid JSON at byte 7: expected a member name");
}

TEST(JsonParse, BoundsNesting) {
  // Gives balanced arrays, so depth 2 is [[]] and the depth is the only thing that can make the
  // text invalid.
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // The limit itself is still allowed; the first refusal comes one level above it.
  EXPECT_TRUE(parse(nested(kMaxDepth)).ok());
  EXPECT_FALSE(parse(nested(kMaxDepth + 1)).ok());
  // This text is invalid for its missing brackets as well. What counts is that parse() returns an
  // error for such depth and does not exhaust the stack.
  EXPECT_FALSE(parse(std::string(100000, '[')).ok());
  std::string objects;
  // The same for objects, where each level also goes through a member name and a colon.
  for (int i = 0; i < 100000; ++i) objects += R"({"a":)";
  EXPECT_FALSE(parse(objects).ok());
}

TEST(JsonParse, DecodesStringsReplacingWhatIsNotUnicode) {
  struct Case {
    const char* name;
    std::string text;  // the JSON string literal
    std::string expected;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"short escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"u escapes", R"("\u0041\u00e9\u20AC\u0000")", "A\xC3\xA9\xE2\x82\xAC\0"s},
      {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"high surrogate alone", R"("\ud800")", r},
      {"high surrogate then text", R"("\ud800x")", r + "x"},
      {"low surrogate alone", R"("\udc00")", r},
      {"two high surrogates then a low", R"("\ud800\ud83d\ude00")", r + "\xF0\x9F\x98\x80"},
      {"high surrogate then non-surrogate escape", R"("\ud800\u0041")", r + "A"},
      {"raw UTF-8 kept", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation byte", "\"a\x80z\"", "a" + r + "z"},
      {"invalid lead bytes", "\"\xC0\xC1\xF5\xFF\"", r + r + r + r},
      {"overlong two bytes", "\"\xC0\xAF\"", r + r},
      {"cut three-byte sequence is one subpart", "\"\xE2\x82z\"", r + "z"},
      {"cut four-byte sequence is one subpart", "\"\xF0\x9F\x98\"", r},
      {"overlong three bytes", "\"\xE0\x80\xAF\"", r + r + r},
      {"encoded surrogate", "\"\xED\xA0\x80\"", r + r + r},
      {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", r + r + r + r},
      {"sequence cut by the closing quote", "\"\xC3\"", r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = parse(c.text);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->text(), c.expected);
  }
}

TEST(JsonParse, KeepsDuplicateMembersInOrderAndFindsTheLater) {
  const auto result = parse(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(result.ok());
  // The reference points into the value held by result, which has to outlive it.
  const Object& members = *result->asObject();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "a");
  EXPECT_EQ(members[2].first, "a");
  // Both members named "a" are stored, but the lookup returns the later one, 3, and not the first,
  // 1.
  EXPECT_EQ(result->find("a")->asInt(), 3);
  EXPECT_EQ(result->find("b")->asInt(), 2);
  EXPECT_EQ(result->find("c"), nullptr);
  // A lookup in something other than an object gives a null pointer, just as an absent name does,
  // so callers need one check for both.
  EXPECT_EQ(Value(Array{}).find("a"), nullptr);
}

TEST(JsonNumber, KeepsTheLiteralAndConvertsOnRequest) {
  struct Case {
    const char* literal;
    std::optional<std::int64_t> integer;
    std::optional<double> floating;
  };
  // Range is judged by the value, not by the exponent as written: 1800e305 is 1.8e308 and too
  // large, though 1e305 would fit, and the long fraction with e-300 falls below the smallest
  // double and becomes 0. The largest 64-bit integer is exact as an integer, but as a double it
  // rounds up to 9223372036854775808.
  const Case cases[] = {
      {"5", 5, 5.0},
      {"-0", 0, -0.0},
      {"5.0", std::nullopt, 5.0},
      {"5e0", std::nullopt, 5.0},
      {"50E-1", std::nullopt, 5.0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), 9223372036854775807.0},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"0.1", std::nullopt, 0.1},
      {"1e999", std::nullopt, std::nullopt},
      {"-1e999", std::nullopt, std::nullopt},
      {"1800e305", std::nullopt, std::nullopt},
      {"1e-400", std::nullopt, 0.0},
      {"0.0000000000000000000000000000001e-300", std::nullopt, 0.0},
      {"-1e-400", std::nullopt, -0.0},
      {"1.7976931348623157e308", std::nullopt, 1.7976931348623157e308},
      {"5e-324", std::nullopt, 5e-324},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    const auto result = parse(c.literal);
    ASSERT_TRUE(result.ok()) << result.error();
    // The spelling is kept as it came, so 50E-1 stays 50E-1 although it converts to 5.
    EXPECT_EQ(result->asNumber()->literal, c.literal);
    EXPECT_EQ(result->asInt(), c.integer);
    EXPECT_EQ(result->asDouble(), c.floating);
    if (c.floating) {
      // Equality treats -0.0 and 0.0 as the same, so the sign is compared separately.
      EXPECT_EQ(std::signbit(*result->asDouble()), std::signbit(*c.floating));
    }
  }
  // This value is a string that looks like a number. The conversions apply to number values only
  // and do not parse strings.
  EXPECT_EQ(Value("5").asInt(), std::nullopt);
  EXPECT_EQ(Value("5").asDouble(), std::nullopt);
}

TEST(JsonWrite, LaysOutDoublesLikeEcmaScript) {
  struct Case {
    double value;
    const char* expected;
  };
  // The cases sit on both sides of the switch to an exponent: 1e20 is written out in full and 1e21
  // is not, 0.000001 is written out and 1e-7 is not. The digits are the fewest that read back to
  // the same double, filled with zeros where needed, as in 123456789012345680000. Negative zero
  // keeps its sign as "-0", where ECMAScript itself would print "0".
  const Case cases[] = {
      {0.1, "0.1"},
      {12, "12"},
      {12.5, "12.5"},
      {-0.5, "-0.5"},
      {0, "0"},
      {-0.0, "-0"},
      {1e21, "1e+21"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1.5e21, "1.5e+21"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {0.000001, "0.000001"},
      {0.0000012345, "0.0000012345"},
      {123.456, "123.456"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1e-7, "-1e-7"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The text already in the string must survive: appendDouble() adds to the end and does not
    // overwrite.
    std::string out = "x";
    appendDouble(out, c.value);
    EXPECT_EQ(out, "x"s + c.expected);
    EXPECT_EQ(write(Value(c.value)), c.expected);
  }
  // JSON has no way to write infinity or NaN, so the Value becomes null on construction and
  // write() does not meet them as numbers.
  EXPECT_TRUE(Value(std::numeric_limits<double>::infinity()).isNull());
  EXPECT_TRUE(Value(std::nan("")).isNull());
}

TEST(JsonWrite, EscapesStrings) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t", R"("\n\r\t")"},
      {"other controls", "\x01\x1f\b\f\0"s, R"("\u0001\u001f\u0008\u000c\u0000")"},
      {"HTML characters", "<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"slash and DEL unescaped", "/\x7f", "\"/\x7f\""},
      {"non-ASCII raw", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\""},
      {"each invalid byte replaced", "a\xE2\x82z\xFF", R"("a\ufffd\ufffdz\ufffd")"},
      {"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"cut at the end", "\xF0\x9F\x98", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    appendString(out, c.text);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(JsonWrite, WritesCompactlyAndKeepsLiterals) {
  // Members are written in the order given, neither sorted nor merged, so both "a" members appear.
  // Number carries its literal, which keeps 5.0 from becoming 5. The smallest integer is spelled
  // as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
  const Value value(Object{{"b", Value(Array{Value(1), Value(true), Value()})},
                           {"a", Value(Number{"5.0"})},
                           {"a", Value("x")},
                           {"n", Value(std::int64_t{-9223372036854775807 - 1})},
                           {"e", Value(Object{})}});
  EXPECT_EQ(write(value), R"({"b":[1,true,null],"a":5.0,"a":"x","n":-9223372036854775808,"e":{}})");
  const std::string text = R"({"x":[1e5,-0.0,"\u00e9\u003c"],"y":{"z":false}})";
  EXPECT_EQ(write(*parse(text)), "{\"x\":[1e5,-0.0,\"\xC3\xA9\\u003c\"],\"y\":{\"z\":false}}");
}

TEST(JsonFuzz, HoldsItsInvariantsOnGeneratedInputs) {
  // Many entries are incomplete on their own, such as one half of a surrogate pair, a cut UTF-8
  // sequence or a number's tail, so that inputs made from them can reach the decoder's edge cases
  // as well as plain syntax faults.
  const std::vector<std::string> dictionary = {
      "{",
      "}",
      "[",
      "]",
      ",",
      ":",
      "\"",
      "\"a\":",
      "\\",
      "\\u",
      "\\ud800",
      "\\udc00",
      "\\u00e9",
      "\\n",
      "true",
      "false",
      "null",
      "-",
      "0",
      "12",
      ".5",
      "e+",
      "E-",
      "1e999",
      "1e-400",
      "9223372036854775808",
      " ",
      "\xC3\xA9",
      "\xE2\x80\xA8",
      "\xED\xA0\x80",
      "\xF0\x9F\x98",
      "\x80",
      "<&>",
      "\x01",
  };
  for (const std::string& input : fuzzInputs(20240611, 4000, dictionary)) {
    // The loop has no expectation of its own: a broken invariant has to be detected inside
    // fuzz::json. It gets a pointer and a length, so the input needs no terminator.
    fuzz::json(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
}  // namespace seatrelay::json

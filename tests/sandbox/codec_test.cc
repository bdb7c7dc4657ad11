// The sandbox's own decoders: base64, base64url, percent escapes and form bodies.
#include "codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace seatrelay::sandbox {
namespace {

struct DecodeCase {
  const char* name;
  std::string input;
  std::optional<std::string> expected;
};

TEST(PercentDecode, DecodesEscapesAndRefusesBrokenOnes) {
  const DecodeCase cases[] = {
      {"plain", "abc-._~", "abc-._~"},
      {"slash", "a%2Fb", "a/b"},
      {"lower-case hex", "%2f%3f%23%25%20", "/?#% "},
      {"plus is literal", "a+b", "a+b"},
      {"utf-8 bytes", "%C3%A9", "\xC3\xA9"},
      {"nul byte", "%00", std::string(1, '\0')},
      {"escaped percent then digits", "%2541", "%41"},
      {"truncated at end", "ab%2", std::nullopt},
      {"lone percent", "%", std::nullopt},
      {"not hex", "%G1", std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(percentDecode(c.input), c.expected);
  }
}

TEST(FormDecode, SplitsPairsAndDecodesBlanksAndEscapes) {
  const auto form = formDecode("client_id=a%2Bb&client_secret=x+y%3D&&grant_type&=v");
  ASSERT_TRUE(form.has_value());
  const std::vector<FormField> expected = {
      {"client_id", "a+b"}, {"client_secret", "x y="}, {"grant_type", ""}, {"", "v"}};
  EXPECT_EQ(*form, expected);
  EXPECT_EQ(formDecode("a=%zz"), std::nullopt);
  EXPECT_EQ(formDecode("")->size(), 0u);
  EXPECT_EQ(formField(*form, "client_secret"), "x y=");
  EXPECT_EQ(formField(*form, "scope"), std::nullopt);
  EXPECT_EQ(formField(*formDecode("a=1&a=1"), "a"), std::nullopt) << "a field sent twice";
}

TEST(Base64Decode, AcceptsOnlyTheCanonicalPaddedForm) {
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"one byte", "YQ==", "a"},
      {"two bytes", "YWI=", "ab"},
      {"three bytes", "YWJj", "abc"},
      {"signature text", "dG9rOlNPSU46MTcwMDAwMDAwMA==", "tok:SOIN:1700000000"},
      {"high bits", "+/8=", "\xFB\xFF"},
      {"missing padding", "YQ", std::nullopt},
      {"url-safe alphabet", "-_8=", std::nullopt},
      {"padding inside", "YQ==YQ==", std::nullopt},
      {"three pad characters", "Y===", std::nullopt},
      {"unused bits set", "YR==", std::nullopt},
      {"line break", "YWJj\nYWJj", std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base64Decode(c.input), c.expected);
  }
}

TEST(Base64urlDecode, AcceptsOnlyTheUnpaddedURLSafeForm) {
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"JWT header", "eyJhbGciOiJSUzI1NiJ9", R"({"alg":"RS256"})"},
      {"one byte", "YQ", "a"},
      {"two bytes", "YWI", "ab"},
      {"url-safe alphabet", "-_8", "\xFB\xFF"},
      {"padded", "YQ==", std::nullopt},
      {"standard alphabet", "+/8", std::nullopt},
      {"one character left over", "YWJjZ", std::nullopt},
      {"unused bits set", "YR", std::nullopt},
      {"dot inside", "YQ.YQ", std::nullopt},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base64urlDecode(c.input), c.expected);
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

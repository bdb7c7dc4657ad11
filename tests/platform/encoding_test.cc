// Base64, path segments, form bodies and query texts, on tables of literal cases.
#include "platform/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seatrelay::platform {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Base64Encode, MatchesRfc4648VectorsAndBinaryBytes) {
  const TextCase cases[] = {
      {"empty", "", ""},
      {"f", "f", "Zg=="},
      {"fo", "fo", "Zm8="},
      {"foo", "foo", "Zm9v"},
      {"foob", "foob", "Zm9vYg=="},
      {"fooba", "fooba", "Zm9vYmE="},
      {"foobar", "foobar", "Zm9vYmFy"},
      {"zero bytes", std::string("\0\0\0", 3), "AAAA"},
      {"high bytes use + and /", "\xFB\xFF\xBF", "+/+/"},
      {"all bits", "\xFF\xFF", "//8="},
      {"zero then high", std::string("\x00\xFF", 2), "AP8="},
      {"user:password", "elastic:p@ss:w0rd", "ZWxhc3RpYzpwQHNzOncwcmQ="},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base64Encode(c.input), c.expected);
  }
}

TEST(Base64urlEncode, UsesTheURLAlphabetWithoutPadding) {
  const TextCase cases[] = {
      {"empty", "", ""},
      {"one byte", "f", "Zg"},
      {"two bytes", "fo", "Zm8"},
      {"three bytes", "foo", "Zm9v"},
      {"- and _ for + and /", "\xFB\xFF\xBF", "-_-_"},
      {"a JWT header", R"({"alg":"RS256"})", "eyJhbGciOiJSUzI1NiJ9"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base64urlEncode(c.input), c.expected);
  }
}

TEST(Base64Encode, HasNoLineBreaksOnLongInput) {
  const std::string input(300, 'a');
  const std::string encoded = base64Encode(input);
  EXPECT_EQ(encoded.size(), 400U);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);
  EXPECT_EQ(encoded.find('\r'), std::string::npos);
}

TEST(EscapePathSegment, KeepsOneSegmentThatReadsBackAsTheKey) {
  const TextCase cases[] = {
      {"empty", "", ""},
      {"unreserved", "AZaz09-._~", "AZaz09-._~"},
      {"slash", "a/b", "a%2Fb"},
      {"question mark", "a?b", "a%3Fb"},
      {"hash", "a#b", "a%23b"},
      {"percent", "100%", "100%25"},
      {"blank", "a b", "a%20b"},
      {"plus", "a+b", "a%2Bb"},
      {"one dot", ".", "%2E"},
      {"two dots", "..", "%2E%2E"},
      {"three dots", "...", "%2E%2E%2E"},
      {"dot inside", "a.b", "a.b"},
      {"dots and a letter", "..a", "..a"},
      {"utf-8 e acute", "\xC3\xA9", "%C3%A9"},
      {"control and high bytes", std::string("\x00\x1F\x7F\xFF", 4), "%00%1F%7F%FF"},
      {"subscription key", "AB12-cd34_5.6~7", "AB12-cd34_5.6~7"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escapePathSegment(c.input), c.expected);
  }
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormEncode, WritesTheTokenRequestSortedWithSecretEscaped) {
  const Pairs form = {
      {"grant_type", "client_credentials"},
      {"client_id", "j0_hebsj_wqutq_iaofoi"},
      {"client_secret", "a+b/c=d e"},
  };
  EXPECT_EQ(formEncode(form),
            "client_id=j0_hebsj_wqutq_iaofoi&client_secret=a%2Bb%2Fc%3Dd+e"
            "&grant_type=client_credentials");
}

TEST(FormEncode, EscapesNamesAndValuesAlike) {
  struct Case {
    const char* name;
    Pairs pairs;
    std::string expected;
  };
  const Case cases[] = {
      {"no pairs", {}, ""},
      {"empty name and value", {{"", ""}}, "="},
      {"blank as plus in both", {{"a b", "c d"}}, "a+b=c+d"},
      {"unreserved kept", {{"k-_.~", "AZaz09-_.~"}}, "k-_.~=AZaz09-_.~"},
      {"reserved escaped in both", {{"a&b", "c=d&e"}}, "a%26b=c%3Dd%26e"},
      {"percent and star", {{"p", "100%*"}}, "p=100%25%2A"},
      {"utf-8 and control bytes", {{"e", "\xC3\xA9\n"}}, "e=%C3%A9%0A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formEncode(c.pairs), c.expected);
  }
}

TEST(FormEncode, SortsByBytesAndKeepsTheOrderOfEqualNames) {
  const Pairs form = {
      {"b", "1"}, {"\xC3\xA9", "high"}, {"a", "2"}, {"B", "upper"}, {"a", "1"}, {"ab", "3"},
  };
  // Upper case sorts before lower case, and a byte above 0x7F after every ASCII byte.
  EXPECT_EQ(formEncode(form), "B=upper&a=2&a=1&ab=3&b=1&%C3%A9=high");
}

TEST(FormEncodeInOrder, KeepsTheOrderGiven) {
  EXPECT_EQ(formEncodeInOrder({{"grant_type", "client_credentials"},
                               {"client_id", "3MVG9&x"},
                               {"client_secret", "a+b c"}}),
            "grant_type=client_credentials&client_id=3MVG9%26x&client_secret=a%2Bb+c");
  EXPECT_EQ(formEncodeInOrder({}), "");
}

}  // namespace
}  // namespace seatrelay::platform

// The Salesforce date layout, the strict expiry-date reader and the instant reader.
#include "salesforce/field_dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "fuzz_inputs.h"

namespace seatrelay::salesforce {
namespace {

using namespace std::chrono_literals;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

constexpr sys_seconds utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{std::chrono::year{y} / mo / d} + std::chrono::hours{h} +
         std::chrono::minutes{mi} + std::chrono::seconds{s};
}

TEST(FormatSalesforceDate, WritesUtcWithALiteralZ) {
  struct Case {
    sys_seconds time;
    const char* expected;
  };
  const Case cases[] = {
      {utc(2022, 3, 15, 14, 7, 9), "2022-03-15T14:07:09Z"},
      {utc(1970, 1, 1, 0, 0, 0), "1970-01-01T00:00:00Z"},
      {sys_seconds{-1s}, "1969-12-31T23:59:59Z"},
      {utc(2024, 2, 29, 23, 59, 59), "2024-02-29T23:59:59Z"},
      {utc(987, 6, 5, 4, 3, 2), "0987-06-05T04:03:02Z"},
      {utc(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatSalesforceDate(c.time), c.expected);
  }
}

TEST(ParseExpiryDate, ReadsTheLayoutAsUtc) {
  struct Case {
    const char* text;
    sys_seconds expected;
  };
  const Case cases[] = {
      {"2024-03-01T00:00:00+0000", utc(2024, 3, 1, 0, 0, 0)},
      {"2024-03-01T09:05:07.250+0000", utc(2024, 3, 1, 9, 5, 7)},
      {"2024-03-01T09:05:07,9+0000", utc(2024, 3, 1, 9, 5, 7)},
      {"2024-03-01T09:05:07.999999999999+0000", utc(2024, 3, 1, 9, 5, 7)},
      {"2024-03-01T9:05:07+0000", utc(2024, 3, 1, 9, 5, 7)},
      {"2024-02-29T23:59:59+0000", utc(2024, 2, 29, 23, 59, 59)},
      {"2000-02-29T00:00:00+0000", utc(2000, 2, 29, 0, 0, 0)},
      {"1969-12-31T23:59:59+0000", sys_seconds{-1s}},
      {"0000-01-01T00:00:00+0000", utc(0, 1, 1, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parseExpiryDate(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, c.expected);
  }
}

TEST(ParseExpiryDate, ConvertsToTheSalesforceLayout) {
  const auto parsed = parseExpiryDate("2024-03-01T09:05:07.250+0000");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(formatSalesforceDate(*parsed), "2024-03-01T09:05:07Z");
}

TEST(ParseExpiryDate, RefusesAnythingElseAndQuotesTheText) {
  const std::string cases[] = {
      "",
      "2024-03-01",
      "2024-03-01T00:00:00",
      "2024-03-01T00:00:00Z",
      "2024-03-01T00:00:00+0100",
      "2024-03-01T00:00:00-0000",
      "2024-03-01T00:00:00+00:00",
      "2024-03-01T00:00:00+0000 ",
      "2024-03-01T00:00:00+0000Z",
      "2024-03-01T00:00:00.+0000",
      "2024-03-01T00:00:00,+0000",
      "2024-03-01T00:00:00.5",
      "2023-02-29T00:00:00+0000",
      "1900-02-29T00:00:00+0000",
      "2024-04-31T00:00:00+0000",
      "2024-03-00T00:00:00+0000",
      "2024-00-01T00:00:00+0000",
      "2024-13-01T00:00:00+0000",
      "2024-03-01T24:00:00+0000",
      "2024-03-01T00:60:00+0000",
      "2024-03-01T00:00:60+0000",
      "2024-03-01T123:00:00+0000",
      "2024-3-01T00:00:00+0000",
      "2024-03-1T00:00:00+0000",
      "2024-03-01T00:0:00+0000",
      "2024-03-01T00:00:0+0000",
      "24-03-01T00:00:00+0000",
      "20240-03-01T00:00:00+0000",
      "2024-03-01 00:00:00+0000",
      "2024-03-01t00:00:00+0000",
      " 2024-03-01T00:00:00+0000",
      "+2024-03-01T00:00:00+0000",
      "2024-03-01T-1:00:00+0000",
      "2024-03-01T\xD9\xA1:00:00+0000",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const auto parsed = parseExpiryDate(text);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find("\"" + text + "\""), std::string::npos) << parsed.error();
  }
}

TEST(ParseExpiryDate, SaysWhatWasExpected) {
  const auto parsed = parseExpiryDate("2024-03-01");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error(), "cannot read expiry date \"2024-03-01\": expected \"T\" after the day");
}

TEST(ExpiryDateFuzz, HoldsOverGeneratedInputs) {
  const std::vector<std::string> dictionary = {
      "2024-03-01T09:05:07.250+0000",
      "2024-02-29T23:59:59+0000",
      "0000-01-01T0:00:00+0000",
      "9999-12-31T23:59:59,1+0000",
      "2023",
      "2024",
      "1900",
      "2000",
      "0000",
      "9999",
      "-",
      "01",
      "02",
      "12",
      "13",
      "00",
      "28",
      "29",
      "30",
      "31",
      "T",
      "t",
      "0",
      "9",
      "23",
      "24",
      ":",
      "59",
      "60",
      ".",
      ",",
      "250",
      "+0000",
      "+0100",
      "Z",
      " ",
  };
  const auto inputs = fuzzInputs(20240301, 20000, dictionary, 16);
  int accepted = 0;
  for (const std::string& input : inputs) {
    fuzz::expiryDate(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    if (parseExpiryDate(input).ok()) ++accepted;
  }
  // The dictionary must reach the round trip, not only the refusals.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace seatrelay::salesforce

namespace seatrelay::salesforce {
namespace {

TEST(ParseInstant, ReadsEveryZoneFormAndRefusesTheRest) {
  using std::chrono::nanoseconds;
  const auto at = [](const char* text) { return parseInstant(text); };
  const auto base = at("2024-03-01T09:05:07Z");
  ASSERT_TRUE(base.has_value());
  struct Case {
    const char* text;
    std::optional<nanoseconds> fromBase;  // nullopt: refused
  };
  const Case cases[] = {
      {"2024-03-01T09:05:07.000+0000", nanoseconds(0)},
      {"2024-03-01T09:05:07+00:00", nanoseconds(0)},
      {"2024-03-01T10:05:07+01:00", nanoseconds(0)},
      {"2024-03-01T08:05:07-0100", nanoseconds(0)},
      {"2024-03-01T09:05:07.25Z", std::chrono::milliseconds(250)},
      {"2024-03-01T09:05:07.123456789Z", nanoseconds(123456789)},
      {"2024-03-01T09:05:07", std::nullopt},
      {"2024-03-01 09:05:07Z", std::nullopt},
      {"2024-02-30T09:05:07Z", std::nullopt},
      {"2024-03-01T24:00:00Z", std::nullopt},
      {"2024-03-01T09:05:07.Z", std::nullopt},
      {"2024-03-01T09:05:07.1234567891Z", std::nullopt},
      {"2024-03-01T09:05:07+1", std::nullopt},
      {"2024-03-01T09:05:07Zx", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = at(c.text);
    ASSERT_EQ(parsed.has_value(), c.fromBase.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed - *base, *c.fromBase);
    }
  }
}

}  // namespace
}  // namespace seatrelay::salesforce

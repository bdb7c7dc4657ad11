// Dates as Elasticsearch reads them: the formats a date field names, and the date detection
// that decides the type of a new string field.
#include "date_formats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "document_indexer.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::int64_t kJune30 = 1751241600000;  // 2025-06-30T00:00:00Z
constexpr std::int64_t kHour = 3600000;

TEST(DateFormats, ReadsNamedFormatsPatternsAndAlternatives) {
  struct Case {
    const char* format;
    const char* text;
    std::optional<std::int64_t> millis;
  };
  const Case cases[] = {
      {"strict_date_optional_time||epoch_millis", "2025-06-30T00:00:00+0000", kJune30},
      {"strict_date_optional_time||epoch_millis", "2025-06-30T02:00:00+02:00", kJune30},
      {"strict_date_optional_time||epoch_millis", "2025-06-29T22:00:00-02", kJune30},
      {"strict_date_optional_time||epoch_millis", "2025-06-30T00:00:00.250Z", kJune30 + 250},
      {"strict_date_optional_time||epoch_millis", "2025-06-30T01:00", kJune30 + kHour},
      {"strict_date_optional_time||epoch_millis", "2025-06-30", kJune30},
      {"strict_date_optional_time||epoch_millis", "1751241600000", kJune30},
      {"strict_date_optional_time||epoch_millis", "2024-02-29", 1709164800000},
      {"strict_date_optional_time||epoch_millis", "2025-02-29", std::nullopt},
      {"strict_date_optional_time||epoch_millis", "2025-06-30 00:00:00", std::nullopt},
      {"strict_date_optional_time||epoch_millis", "2025-06-30T00:00:00+00:0", std::nullopt},
      {"strict_date_optional_time||epoch_millis", "", std::nullopt},
      {"epoch_second", "1751241600", kJune30},
      {"strict_date", "2025-06-30", kJune30},
      {"strict_date", "2025-06-30T00:00:00", std::nullopt},
      {"yyyy-MM-dd'T'HH:mm:ssZ", "2025-06-30T00:00:00+0000", kJune30},
      {"yyyy-MM-dd'T'HH:mm:ssZ", "2025-06-30T00:00:00+00:00", std::nullopt},
      {"yyyy-MM-dd'T'HH:mm:ssXXX", "2025-06-30T00:00:00+00:00", kJune30},
      {"yyyy-MM-dd'T'HH:mm:ssXXX", "2025-06-30T00:00:00Z", kJune30},
      {"yyyy/MM/dd[ HH:mm:ss]", "2025/06/30", kJune30},
      {"yyyy/MM/dd[ HH:mm:ss]", "2025/06/30 01:00:00", kJune30 + kHour},
      {"yyyyMMdd", "20250630", kJune30},
      {"dd/MM/yyyy||strict_date", "30/06/2025", kJune30},
      {"dd/MM/yyyy||strict_date", "2025-06-30", kJune30},
      {"dd MMM yyyy", "30 Jun 2025", kJune30},
      {"yyyy-MM-dd hh:mm a", "2025-06-30 01:00 PM", kJune30 + 13 * kHour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " / " + c.text);
    const auto format = DateFormat::parse(c.format);
    ASSERT_TRUE(format.ok()) << format.error();
    EXPECT_EQ(format->millis(c.text), c.millis);
  }
}

TEST(DateFormats, RefusesPatternsJavaRefuses) {
  struct Case {
    const char* format;
    const char* error;
  };
  const Case cases[] = {
      {"yyyy-MM-ddTHH:mm:ss", "Invalid format: [yyyy-MM-ddTHH:mm:ss]: Unknown pattern letter: T"},
      {"yyyy-MM-dd'T",
       "Invalid format: [yyyy-MM-dd'T]: Pattern ends with an incomplete string "
       "literal: yyyy-MM-dd'T"},
      {"yyyy[-MM",
       "Invalid format: [yyyy[-MM]: Pattern invalid as it contains [ without "
       "following ]"},
      {"yyyy#", "Invalid format: [yyyy#]: Pattern includes reserved character: '#'"},
      {"strict_date||", "Invalid format: [strict_date||]: empty format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const auto format = DateFormat::parse(c.format);
    ASSERT_FALSE(format.ok());
    EXPECT_EQ(format.error(), c.error);
  }
}

// What a new string field becomes: date detection tries strict_date_optional_time, then
// yyyy/MM/dd HH:mm:ss and yyyy/MM/dd; a string that is a number is never a date.
TEST(DateDetection, MapsANewStringByTheDefaultDynamicDateFormats) {
  constexpr const char* kSlashes = "yyyy/MM/dd HH:mm:ss||yyyy/MM/dd||epoch_millis";
  struct Case {
    const char* text;
    const char* type;
    const char* format;  // nullptr: none, the date field's default
  };
  const Case cases[] = {
      {"2025-06-30T00:00:00+0000", "date", nullptr},
      {"2025-06-30T00:00:00+00:00", "date", nullptr},
      {"2025-06-30T00:00:00Z", "date", nullptr},
      {"2025-06-30T00:00:00.123456789Z", "date", nullptr},
      {"2025-06-30T00:00:00,5", "date", nullptr},
      {"2025-06-30T10:15+02", "date", nullptr},
      {"2025-06-30T10", "date", nullptr},
      {"2025-06-30", "date", nullptr},
      {"2025-06", "date", nullptr},
      {"2025-02-30", "date", nullptr},  // the calendar is checked when the value is indexed
      {"2025/06/30", "date", kSlashes},
      {"2025/06/30 12:00:00", "date", kSlashes},
      {"2025/06/30 12:00:00 +0000", "text", nullptr},
      {"2025", "text", nullptr},
      {"20250630", "text", nullptr},
      {"1751241600000", "text", nullptr},
      {"30/06/2025", "text", nullptr},
      {"2025-13-01", "text", nullptr},
      {"2025-06-30T24:00:00Z", "text", nullptr},
      {"2025-06-30 10:00:00", "text", nullptr},
      {"2025-06-30T00:00:00+0000Z", "text", nullptr},
      {"", "text", nullptr},
      {"Microsoft 365 E3", "text", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<FieldMapping> field = dynamicField(FieldMapping{}, json::Value(c.text));
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(typeName(field->type), c.type);
    const json::Value* format = parameter(*field, "format");
    EXPECT_EQ(format == nullptr ? std::string() : format->text(),
              c.format == nullptr ? "" : c.format);
    if (field->type == FieldType::Text) {
      EXPECT_EQ(json::write(mappingJson(*field)),
                R"({"type":"text","fields":{"keyword":{"type":"keyword","ignore_above":256}}})");
    }
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

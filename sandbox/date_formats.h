// Dates as Elasticsearch's date fields read them: the named formats (strict_date_optional_time,
// epoch_millis, strict_date...), Java DateTimeFormatter patterns ("yyyy/MM/dd HH:mm:ss") with
// optional sections, and alternatives joined by "||". Used to detect dates in new string
// fields and to check and index the values of date fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"

namespace seatrelay::sandbox {

// The format of a date field without "format": ISO 8601 or milliseconds since 1970.
inline constexpr std::string_view kDefaultDateFormat = "strict_date_optional_time||epoch_millis";
// What date detection tries on a new string field, in order, when the mapping does not set
// dynamic_date_formats.
inline constexpr std::string_view kDynamicDateFormats[] = {
    "strict_date_optional_time||epoch_millis", "yyyy/MM/dd HH:mm:ss||yyyy/MM/dd||epoch_millis"};

class DateFormat {
 public:
  // The format a mapping's "format" names. An unknown pattern letter, a reserved character or an
  // unclosed quote or section is an error worded as Elasticsearch words it ("Invalid format:
  // [..]: Unknown pattern letter: b"); a letter Java knows but the sandbox does not implement
  // (D, w, Q...) is an error too.
  static platform::Expected<DateFormat> parse(std::string_view format);

  // The format as written.
  const std::string& text() const { return text_; }
  bool hasAlternatives() const { return alternatives_.size() > 1; }

  // Whether one of the alternatives reads all of `value`, the calendar not checked (a date
  // detection match; 2025-02-30 passes).
  bool recognises(std::string_view value) const;
  // The instant `value` names, in milliseconds since 1970 UTC, if an alternative reads it and
  // the day exists; a value without offset is UTC, a missing month or day is 1.
  std::optional<std::int64_t> millis(std::string_view value) const;
  // Where the first alternative stopped reading `value` (for "could not be parsed at index N").
  std::size_t errorIndex(std::string_view value) const;

  // One piece of a Java pattern: a literal, a field of `count` letters, or an optional section.
  struct Element {
    enum class Kind { Literal, Field, Optional };
    Kind kind = Kind::Literal;
    char letter = 0;
    int count = 0;
    std::string literal;
    std::vector<Element> optional;
  };
  // One "||" alternative: ISO 8601 as strict_date_optional_time reads it, a number of
  // milliseconds or seconds, or a pattern.
  struct Alternative {
    enum class Kind { Iso, EpochMillis, EpochSecond, Pattern };
    Kind kind = Kind::Pattern;
    std::vector<Element> pattern;
  };

 private:
  std::string text_;
  std::vector<Alternative> alternatives_;
};

}  // namespace seatrelay::sandbox

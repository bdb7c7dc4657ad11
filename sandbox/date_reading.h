// Reading one date text with one compiled alternative of a date format: ISO 8601 as
// Elasticsearch 8's strict_date_optional_time reads it, milliseconds or seconds since 1970, or
// a Java pattern read the way java.time reads it (greedily, an optional section tried once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "date_formats.h"

namespace seatrelay::sandbox {

// What a reading found; a missing month or day is 1, a missing time 00:00:00, a missing
// offset UTC. Fields are only range-checked (a day up to 31): dayExists() tells the rest.
struct DateReading {
  std::int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, nanos = 0;
  std::int64_t offsetSeconds = 0;
  std::optional<std::int64_t> epochMillis;  // set by the epoch formats
};

// The reading of all of `text`, or nothing; `stop` is set to where reading stopped.
std::optional<DateReading> readDate(const DateFormat::Alternative& alternative,
                                    std::string_view text, std::size_t& stop);

// Whether the reading's day exists in its month and year (proleptic Gregorian calendar).
bool dayExists(const DateReading& reading);

// The instant read, in milliseconds since 1970-01-01T00:00:00Z.
std::int64_t epochMillis(const DateReading& reading);

}  // namespace seatrelay::sandbox

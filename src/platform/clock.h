// The clock the system reads: wall time for logs and reports, a steady reading for durations.
// Code takes a Clock so tests can pin the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace seatrelay::platform {

// A moment read from a clock. `steady` is set when the moment was read during this process,
// so that the difference of two such moments ignores changes of the wall clock.
struct Instant {
  std::chrono::system_clock::time_point wall{};
  std::optional<std::chrono::steady_clock::time_point> steady;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

// The process clock: system wall time plus a steady reading.
const Clock& systemClock();

// end - begin, on the steady clock when both carry a steady reading, else on wall time.
std::chrono::nanoseconds elapsed(const Instant& begin, const Instant& end);

// Whole seconds since 1970-01-01 00:00:00 UTC.
std::int64_t unixSeconds(const Instant& t);

// Local wall-clock layouts:
// "2022/03/15 14:07" (console log), "2022/03/15 14:07:09" (standard-error log),
// "15-03-2022 14:07:09" (run summary).
std::string formatLogTime(std::chrono::system_clock::time_point t);
std::string formatDiagnosticTime(std::chrono::system_clock::time_point t);
std::string formatReportTime(std::chrono::system_clock::time_point t);

// RFC 3339 local time with seconds and the zone's offset: "2022-03-15T14:07:09+01:00".
std::string formatRfc3339(std::chrono::system_clock::time_point t);

}  // namespace seatrelay::platform

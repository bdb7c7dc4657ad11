// The process clock and the local wall-clock layouts of log lines and the run summary.
#include "platform/clock.h"

#include <ctime>

namespace seatrelay::platform {
namespace {

class SystemClock final : public Clock {
 public:
  Instant now() const override {
    return Instant{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
  }
};

std::string formatLocal(std::chrono::system_clock::time_point t, const char* layout) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, layout, &local);
  return std::string(text, n);
}

}  // namespace

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

std::chrono::nanoseconds elapsed(const Instant& begin, const Instant& end) {
  if (begin.steady && end.steady) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(*end.steady - *begin.steady);
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end.wall - begin.wall);
}

std::int64_t unixSeconds(const Instant& t) {
  return std::chrono::floor<std::chrono::seconds>(t.wall.time_since_epoch()).count();
}

std::string formatLogTime(std::chrono::system_clock::time_point t) {
  return formatLocal(t, "%Y/%m/%d %H:%M");
}

std::string formatDiagnosticTime(std::chrono::system_clock::time_point t) {
  return formatLocal(t, "%Y/%m/%d %H:%M:%S");
}

std::string formatReportTime(std::chrono::system_clock::time_point t) {
  return formatLocal(t, "%d-%m-%Y %H:%M:%S");
}

std::string formatRfc3339(std::chrono::system_clock::time_point t) {
  const std::string text = formatLocal(t, "%Y-%m-%dT%H:%M:%S%z");  // offset as +hhmm
  if (text.size() < 2) return text;
  const std::size_t minutes = text.size() - 2;
  std::string out(text, 0, minutes);
  out += ':';
  out.append(text, minutes);
  return out;
}

}  // namespace seatrelay::platform

// A clock pinned to one local wall-clock time, for tests of time-stamped output.
#pragma once

#include <ctime>
#include <stdexcept>
#include <string>

#include "platform/clock.h"

namespace seatrelay {

class FixedClock final : public platform::Clock {
 public:
  // `local` is "YYYY-MM-DD HH:MM:SS" in the process's local time zone.
  explicit FixedClock(const std::string& local) {
    std::tm tm{};
    if (strptime(local.c_str(), "%Y-%m-%d %H:%M:%S", &tm) == nullptr) {
      throw std::invalid_argument(local);
    }
    tm.tm_isdst = -1;
    instant_.wall = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  }
  platform::Instant now() const override { return instant_; }
  void set(platform::Instant instant) { instant_ = instant; }

 private:
  platform::Instant instant_;
};

}  // namespace seatrelay

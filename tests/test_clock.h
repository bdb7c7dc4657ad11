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

// A clock that moves `step` forward at every reading, wall and steady alike: time passes in a
// test as the code reads it, with no sleeping.
class SteppingClock final : public platform::Clock {
 public:
  explicit SteppingClock(std::chrono::nanoseconds step) : step_(step) {}
  platform::Instant now() const override {
    platform::Instant instant{.wall = wall_, .steady = steady_};
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step_);
    steady_ += step_;
    return instant;
  }
  int readings() const { return static_cast<int>((steady_ - start_) / step_); }

 private:
  std::chrono::nanoseconds step_;
  mutable std::chrono::system_clock::time_point wall_{std::chrono::system_clock::now()};
  const std::chrono::steady_clock::time_point start_{};
  mutable std::chrono::steady_clock::time_point steady_{};
};

}  // namespace seatrelay

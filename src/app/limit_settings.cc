// Reading the limits of a run.
#include "app/limit_settings.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include "app/environment.h"

namespace seatrelay::app {
namespace {

// A whole number from `least` to `most`, or nothing (unset or empty: the default stays).
void readWhole(const char* variable, std::int64_t least, std::int64_t most, std::int64_t& setting,
               RejectSetting reject, std::string_view expected) {
  const std::string value = settingValue(variable);
  if (value.empty()) return;
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || number < least || number > most) {
    reject(variable, value, std::string("bad ") + variable + ", expected " + std::string(expected));
    return;
  }
  setting = number;
}

}  // namespace

void readLimitSettings(config::Settings& s, RejectSetting reject) {
  std::int64_t runTimeout = s.runTimeout.count();
  readWhole("RUN_TIMEOUT", 0, config::kMaxRunTimeout.count(), runTimeout, reject,
            "whole seconds from 0 (no limit) to 604800 (a week)");
  s.runTimeout = std::chrono::seconds(runTimeout);
  readWhole("MAX_PAGES", config::kMinPages, config::kMostPages, s.maxPages, reject,
            "a whole number of pages from 1 to 10000000");
  readWhole("MAX_ANSWER_MB", config::kMinAnswerMB, config::kMostAnswerMB, s.maxAnswerMB, reject,
            "a whole number of MB from 1 to 4096");
}

}  // namespace seatrelay::app

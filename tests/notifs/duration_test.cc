// The summary's compact duration form.
#include "notifs/duration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace seatrelay::notifs {
namespace {

using namespace std::chrono_literals;

TEST(FormatDuration, WritesTheCompactForm) {
  struct Case {
    std::chrono::nanoseconds duration;
    const char* expected;
  };
  const Case cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {750ns, "750ns"},
      {999ns, "999ns"},
      {1us, "1\xC2\xB5s"},
      {12500ns, "12.5\xC2\xB5s"},
      {999999ns, "999.999\xC2\xB5s"},
      {1ms, "1ms"},
      {850ms, "850ms"},
      {1250us, "1.25ms"},
      {1000001ns, "1.000001ms"},
      {999999999ns, "999.999999ms"},
      {1s, "1s"},
      {4200ms, "4.2s"},
      {1000000001ns, "1.000000001s"},
      {59s, "59s"},
      {60s, "1m0s"},
      {123500ms, "2m3.5s"},
      {184250ms, "3m4.25s"},
      {1h, "1h0m0s"},
      {1h + 5s, "1h0m5s"},
      {26h + 3min + 7s, "26h3m7s"},
      {-1500ms, "-1.5s"},
      {-750ns, "-750ns"},
      {-1h - 1min, "-1h1m0s"},
      {std::chrono::nanoseconds{std::numeric_limits<std::int64_t>::max()},
       "2562047h47m16.854775807s"},
      {std::chrono::nanoseconds{std::numeric_limits<std::int64_t>::min()},
       "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(formatDuration(c.duration), c.expected);
  }
}

}  // namespace
}  // namespace seatrelay::notifs

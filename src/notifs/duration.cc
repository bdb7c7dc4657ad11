// The duration form, in integer arithmetic: the most negative duration is handled exactly.
#include "notifs/duration.h"

#include <cstddef>
#include <cstdint>

namespace seatrelay::notifs {
namespace {

using std::chrono::nanoseconds;

// value / 10^places, then its remainder as decimals without trailing zeros.
void appendDecimal(std::string& out, std::uint64_t value, int places) {
  std::uint64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  out += std::to_string(value / scale);
  std::uint64_t fraction = value % scale;
  if (fraction == 0) return;
  std::string decimals(static_cast<std::size_t>(places), '0');
  for (int i = places - 1; i >= 0; --i) {
    decimals[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  decimals.erase(decimals.find_last_not_of('0') + 1);
  out += '.';
  out += decimals;
}

}  // namespace

std::string formatDuration(nanoseconds d) {
  constexpr std::uint64_t kMicrosecond = 1'000;
  constexpr std::uint64_t kMillisecond = 1'000'000;
  constexpr std::uint64_t kSecond = 1'000'000'000;
  const std::int64_t count = d.count();
  if (count == 0) return "0s";

  std::string out;
  // Unsigned negation keeps the most negative count exact.
  std::uint64_t magnitude = static_cast<std::uint64_t>(count);
  if (count < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  if (magnitude < kMicrosecond) {
    out += std::to_string(magnitude);
    out += "ns";
  } else if (magnitude < kMillisecond) {
    appendDecimal(out, magnitude, 3);
    out += "\xC2\xB5s";  // U+00B5 MICRO SIGN
  } else if (magnitude < kSecond) {
    appendDecimal(out, magnitude, 6);
    out += "ms";
  } else {
    const std::uint64_t wholeSeconds = magnitude / kSecond;
    const std::uint64_t hoursPart = wholeSeconds / 3600;
    const std::uint64_t minutesPart = wholeSeconds / 60 % 60;
    if (hoursPart > 0) out += std::to_string(hoursPart) + "h";
    if (hoursPart > 0 || minutesPart > 0) out += std::to_string(minutesPart) + "m";
    appendDecimal(out, magnitude % (60 * kSecond), 9);
    out += "s";
  }
  return out;
}

}  // namespace seatrelay::notifs

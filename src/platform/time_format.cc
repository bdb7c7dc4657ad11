// UTC date layouts and the compact duration form, with integer arithmetic on std::chrono
// calendar types only. Dates before 1970 and the most negative duration are handled exactly.
#include "platform/time_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace seatrelay::platform {
namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::year_month_day;

// `value` in decimal, zero-padded to `width` digits; a minus sign comes before the padding.
void appendPadded(std::string& out, long long value, std::size_t width) {
  if (value < 0) out += '-';
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::string formatUtc(sys_seconds t, std::string_view layout) {
  const sys_days midnight = std::chrono::floor<days>(t);
  const year_month_day date{midnight};
  const std::chrono::hh_mm_ss<std::chrono::seconds> time{t - midnight};
  std::string out;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] != '%' || i + 1 == layout.size()) {
      out += layout[i];
      continue;
    }
    switch (layout[++i]) {
      case 'Y':
        appendPadded(out, int{date.year()}, 4);
        break;
      case 'm':
        appendPadded(out, unsigned{date.month()}, 2);
        break;
      case 'd':
        appendPadded(out, unsigned{date.day()}, 2);
        break;
      case 'H':
        appendPadded(out, time.hours().count(), 2);
        break;
      case 'M':
        appendPadded(out, time.minutes().count(), 2);
        break;
      case 'S':
        appendPadded(out, time.seconds().count(), 2);
        break;
      case '%':
        out += '%';
        break;
      default:
        out += '%';
        out += layout[i];
    }
  }
  return out;
}

// Reads the expiry date left to right; each step either consumes its piece or fails.
class ExpiryReader {
 public:
  explicit ExpiryReader(std::string_view text) : text_(text) {}

  Expected<sys_seconds> read() {
    int yearValue = 0;
    int monthValue = 0;
    int dayValue = 0;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    if (!digits(4, 4, yearValue)) return fail("expected a four-digit year");
    if (!literal("-")) return fail("expected \"-\" after the year");
    if (!digits(2, 2, monthValue)) return fail("expected a two-digit month");
    if (monthValue < 1 || monthValue > 12) return fail("month out of range");
    if (!literal("-")) return fail("expected \"-\" after the month");
    if (!digits(2, 2, dayValue)) return fail("expected a two-digit day");
    if (!literal("T")) return fail("expected \"T\" after the day");
    if (!digits(1, 2, hours)) return fail("expected hours in one or two digits");
    if (hours > 23) return fail("hours out of range");
    if (!literal(":")) return fail("expected \":\" after the hours");
    if (!digits(2, 2, minutes)) return fail("expected two-digit minutes");
    if (minutes > 59) return fail("minutes out of range");
    if (!literal(":")) return fail("expected \":\" after the minutes");
    if (!digits(2, 2, seconds)) return fail("expected two-digit seconds");
    if (seconds > 59) return fail("seconds out of range");
    if (literal(".") || literal(",")) {
      int ignored = 0;
      if (!digits(1, text_.size(), ignored)) return fail("expected digits after the decimal sign");
    }
    if (!literal("+0000")) return fail("expected \"+0000\" after the seconds");
    if (pos_ != text_.size()) return fail("unexpected text after \"+0000\"");

    const year_month_day date{std::chrono::year{yearValue},
                              std::chrono::month{static_cast<unsigned>(monthValue)},
                              std::chrono::day{static_cast<unsigned>(dayValue)}};
    if (!date.ok()) return fail("day out of range");
    return sys_days{date} + std::chrono::hours{hours} + std::chrono::minutes{minutes} +
           std::chrono::seconds{seconds};
  }

 private:
  // Consumes between `least` and `most` ASCII digits. `value` keeps the first few digits only,
  // which is all the callers that use it need.
  bool digits(std::size_t least, std::size_t most, int& value) {
    std::size_t n = 0;
    value = 0;
    while (n < most && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (n < 4) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++n;
    }
    return n >= least;
  }

  bool literal(std::string_view piece) {
    if (text_.substr(pos_, piece.size()) != piece) return false;
    pos_ += piece.size();
    return true;
  }

  Error fail(std::string_view reason) const {
    std::string message = "cannot read expiry date \"";
    message += text_;
    message += "\": ";
    message += reason;
    return Error{std::move(message)};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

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

std::string formatSalesforceDate(sys_seconds t) { return formatUtc(t, sfDateFormat); }

Expected<sys_seconds> parseExpiryDate(std::string_view text) { return ExpiryReader(text).read(); }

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

}  // namespace seatrelay::platform

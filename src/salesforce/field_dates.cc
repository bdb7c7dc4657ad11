// UTC date layouts, with integer arithmetic on std::chrono calendar types only. Dates before 1970
// are handled exactly.
#include "salesforce/field_dates.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace seatrelay::salesforce {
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

// A position in a text, for readers that consume it piece by piece.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Consumes between `least` and `most` ASCII digits. `value` keeps the first `kept` digits
  // only, which is all the callers that use it need.
  bool digits(std::size_t least, std::size_t most, std::int64_t& value, std::size_t kept = 4) {
    std::size_t n = 0;
    value = 0;
    while (n < most && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      if (n < kept) value = value * 10 + (text_[pos_] - '0');
      ++pos_;
      ++n;
    }
    count_ = n;
    return n >= least;
  }

  bool literal(std::string_view piece) {
    if (text_.substr(pos_, piece.size()) != piece) return false;
    pos_ += piece.size();
    return true;
  }

  bool atEnd() const { return pos_ == text_.size(); }
  std::size_t lastCount() const { return count_; }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;
};

// The calendar date and time of day of a reader, checked against the calendar.
std::optional<sys_seconds> dateTime(std::int64_t y, std::int64_t mo, std::int64_t d, std::int64_t h,
                                    std::int64_t mi, std::int64_t s) {
  if (mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const year_month_day date{std::chrono::year{static_cast<int>(y)},
                            std::chrono::month{static_cast<unsigned>(mo)},
                            std::chrono::day{static_cast<unsigned>(d)}};
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + std::chrono::hours{h} + std::chrono::minutes{mi} +
         std::chrono::seconds{s};
}

// Reads the expiry date left to right; each step either consumes its piece or fails.
class ExpiryReader {
 public:
  explicit ExpiryReader(std::string_view text) : in_(text) {}

  platform::Expected<sys_seconds> read() {
    std::int64_t yearValue = 0;
    std::int64_t monthValue = 0;
    std::int64_t dayValue = 0;
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    if (!in_.digits(4, 4, yearValue)) return fail("expected a four-digit year");
    if (!in_.literal("-")) return fail("expected \"-\" after the year");
    if (!in_.digits(2, 2, monthValue)) return fail("expected a two-digit month");
    if (monthValue < 1 || monthValue > 12) return fail("month out of range");
    if (!in_.literal("-")) return fail("expected \"-\" after the month");
    if (!in_.digits(2, 2, dayValue)) return fail("expected a two-digit day");
    if (!in_.literal("T")) return fail("expected \"T\" after the day");
    if (!in_.digits(1, 2, hours)) return fail("expected hours in one or two digits");
    if (hours > 23) return fail("hours out of range");
    if (!in_.literal(":")) return fail("expected \":\" after the hours");
    if (!in_.digits(2, 2, minutes)) return fail("expected two-digit minutes");
    if (minutes > 59) return fail("minutes out of range");
    if (!in_.literal(":")) return fail("expected \":\" after the minutes");
    if (!in_.digits(2, 2, seconds)) return fail("expected two-digit seconds");
    if (seconds > 59) return fail("seconds out of range");
    if (in_.literal(".") || in_.literal(",")) {
      std::int64_t ignored = 0;
      if (!in_.digits(1, in_.text().size(), ignored)) {
        return fail("expected digits after the decimal sign");
      }
    }
    if (!in_.literal("+0000")) return fail("expected \"+0000\" after the seconds");
    if (!in_.atEnd()) return fail("unexpected text after \"+0000\"");

    const auto t = dateTime(yearValue, monthValue, dayValue, hours, minutes, seconds);
    if (!t) return fail("day out of range");
    return *t;
  }

 private:
  platform::Error fail(std::string_view reason) const {
    std::string message = "cannot read expiry date \"";
    message += in_.text();
    message += "\": ";
    message += reason;
    return platform::Error{std::move(message)};
  }

  Cursor in_;
};

}  // namespace

std::string formatSalesforceDate(sys_seconds t) { return formatUtc(t, sfDateFormat); }

platform::Expected<sys_seconds> parseExpiryDate(std::string_view text) {
  return ExpiryReader(text).read();
}

std::optional<std::chrono::sys_time<nanoseconds>> parseInstant(std::string_view text) {
  Cursor in(text);
  std::int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  const bool dateAndTime = in.digits(4, 4, y) && in.literal("-") && in.digits(2, 2, mo) &&
                           in.literal("-") && in.digits(2, 2, d) && in.literal("T") &&
                           in.digits(2, 2, h) && in.literal(":") && in.digits(2, 2, mi) &&
                           in.literal(":") && in.digits(2, 2, s);
  if (!dateAndTime) return std::nullopt;
  const auto t = dateTime(y, mo, d, h, mi, s);
  if (!t) return std::nullopt;
  nanoseconds fraction{0};
  if (in.literal(".")) {
    std::int64_t digits = 0;
    if (!in.digits(1, 9, digits, 9)) return std::nullopt;
    for (std::size_t n = in.lastCount(); n < 9; ++n) digits *= 10;
    fraction = nanoseconds{digits};
  }
  std::chrono::minutes offset{0};
  if (!in.literal("Z")) {
    const bool ahead = in.literal("+");
    if (!ahead && !in.literal("-")) return std::nullopt;
    std::int64_t oh = 0, om = 0;
    if (!in.digits(2, 2, oh)) return std::nullopt;
    (void)in.literal(":");
    if (!in.digits(2, 2, om) || oh > 23 || om > 59) return std::nullopt;
    offset = std::chrono::hours{oh} + std::chrono::minutes{om};
    if (!ahead) offset = -offset;
  }
  if (!in.atEnd()) return std::nullopt;
  return std::chrono::sys_time<nanoseconds>{*t} + fraction - offset;
}

}  // namespace seatrelay::salesforce

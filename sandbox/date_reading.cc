// Date readers. strict_date_optional_time: a four-digit year (a leading "-" for years before
// 0), then -MM, -dd, T, HH, :mm, :ss and a fraction of 1 to 9 digits after "." or ",", the
// text may end after any of them; a zone may follow the hour, minutes, seconds or fraction:
// Z, UTC, GMT, UT, or +HH, +HHmm, +HH:mm (seconds allowed, colons all or none).
#include "date_reading.h"

#include <algorithm>
#include <array>

namespace seatrelay::sandbox {
namespace {

using Element = DateFormat::Element;
using Alternative = DateFormat::Alternative;

constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kNanosPerMilli = 1'000'000;
constexpr std::size_t kMaxFractionDigits = 9;
constexpr std::size_t kMaxYearDigits = 9;
constexpr std::size_t kMaxEpochDigits = 15;
constexpr std::string_view kNumericLetters = "yuMLdHkKhmsS~";
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kDays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                   "Friday", "Saturday", "Sunday"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads `min` to `max` digits at `pos`, greedily.
std::optional<std::int64_t> digits(std::string_view text, std::size_t& pos, std::size_t min,
                                   std::size_t max) {
  std::size_t end = pos;
  std::int64_t value = 0;
  while (end < text.size() && end - pos < max && isDigit(text[end])) {
    value = value * 10 + (text[end] - '0');
    ++end;
  }
  if (end - pos < min) return std::nullopt;
  pos = end;
  return value;
}

std::int64_t fractionNanos(std::int64_t value, std::size_t count) {
  for (std::size_t i = count; i < kMaxFractionDigits; ++i) value *= 10;
  return value;
}

enum class Colons { Required, None, Either };

// A numeric offset at `pos`: a sign and HH, then MM and SS with ':' before each, none, or
// either (the same for both); `minParts` and `maxParts` count HH, MM and SS.
bool offset(std::string_view text, std::size_t& pos, Colons colons, int minParts, int maxParts,
            DateReading& out) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return false;
  const std::int64_t sign = text[pos] == '-' ? -1 : 1;
  std::size_t at = pos + 1;
  const auto hours = digits(text, at, 2, 2);
  if (!hours || *hours > 23) return false;
  std::int64_t seconds = *hours * 3600;
  int parts = 1;
  bool colon = colons == Colons::Required;
  for (; parts < maxParts; ++parts) {
    std::size_t next = at;
    const bool hasColon = next < text.size() && text[next] == ':';
    if (parts == 1 && colons == Colons::Either) colon = hasColon;
    if (hasColon != colon) break;
    if (colon) ++next;
    const auto value = digits(text, next, 2, 2);
    if (!value || *value > 59) break;
    seconds += *value * (parts == 1 ? 60 : 1);
    at = next;
  }
  if (parts < minParts) return false;
  out.offsetSeconds = sign * seconds;
  pos = at;
  return true;
}

// A zone name that names UTC ("Z" included).
bool utcName(std::string_view text, std::size_t& pos) {
  for (std::string_view name : {"UTC", "GMT", "UT", "Z"}) {
    if (text.substr(pos, name.size()) == name) {
      pos += name.size();
      return true;
    }
  }
  return false;
}

// The zone that ends an ISO text at `pos`.
bool isoZone(std::string_view text, std::size_t pos, DateReading& out) {
  std::size_t at = pos;
  if (utcName(text, at) && at == text.size()) return true;
  at = pos;
  return offset(text, at, Colons::Either, 1, 3, out) && at == text.size();
}

bool readIso(std::string_view text, std::size_t& pos, DateReading& out) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) pos = 1;
  const auto year = digits(text, pos, 4, 4);
  if (!year) return false;
  out.year = negative ? -*year : *year;
  if (pos == text.size()) return true;
  for (std::int64_t* field : {&out.month, &out.day}) {
    if (text[pos] != '-') return false;
    ++pos;
    const auto value = digits(text, pos, 2, 2);
    if (!value || *value > (field == &out.month ? 12 : 31)) return false;
    *field = *value;
    if (pos == text.size()) return true;
  }
  if (text[pos] != 'T') return false;
  if (++pos == text.size()) return true;
  std::int64_t* const times[] = {&out.hour, &out.minute, &out.second};
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0 && text[pos++] != ':') return false;
    const auto value = digits(text, pos, 2, 2);
    if (!value || *value > (i == 0 ? 23 : 59)) return false;
    *times[i] = *value;
    if (pos == text.size()) return true;
    if (text[pos] == '+' || text[pos] == '-' || isLetter(text[pos])) {
      return isoZone(text, pos, out);
    }
  }
  if (text[pos] != '.' && text[pos] != ',') return false;
  const std::size_t start = ++pos;
  const auto fraction = digits(text, pos, 1, kMaxFractionDigits);
  if (!fraction) return false;
  out.nanos = fractionNanos(*fraction, pos - start);
  return pos == text.size() || isoZone(text, pos, out);
}

// [-]digits[.digits] times `millisPerUnit`.
bool readEpoch(std::string_view text, std::int64_t millisPerUnit, DateReading& out) {
  std::size_t pos = !text.empty() && text[0] == '-' ? 1 : 0;
  const auto whole = digits(text, pos, 1, kMaxEpochDigits);
  if (!whole) return false;
  std::int64_t fractionMillis = 0;
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t start = ++pos;
    const auto fraction = digits(text, pos, 1, 6);
    if (!fraction) return false;
    fractionMillis = fractionNanos(*fraction, pos - start) * millisPerUnit / 1'000'000'000;
  }
  if (pos != text.size()) return false;
  const std::int64_t sign = text[0] == '-' ? -1 : 1;
  out.epochMillis = sign * (*whole * millisPerUnit + fractionMillis);
  return true;
}

template <std::size_t N>
std::optional<std::size_t> name(std::string_view text, std::size_t& pos,
                                const std::array<std::string_view, N>& names, int count) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view full = count >= 4 ? names[i] : names[i].substr(0, 3);
    if (text.substr(pos, full.size()) == full) {
      pos += full.size();
      return i;
    }
  }
  return std::nullopt;
}

struct PatternState {
  bool twelveHour = false;
  bool afternoon = false;
};

bool readField(const Element& element, bool numberFollows, std::string_view text, std::size_t& pos,
               DateReading& out, PatternState& state) {
  const auto count = static_cast<std::size_t>(element.count);
  const std::size_t width = count == 1 ? 2 : count;
  std::optional<std::int64_t> value;
  switch (element.letter) {
    case 'y':
    case 'u': {
      const std::size_t max = count == 2      ? 2
                              : numberFollows ? std::max<std::size_t>(count, 4)
                                              : kMaxYearDigits;
      value = digits(text, pos, count, max);
      if (value) out.year = count == 2 ? 2000 + *value : *value;
      return value.has_value();
    }
    case 'M':
    case 'L':
      if (count >= 3) {
        const auto month = name(text, pos, kMonths, element.count);
        if (month) out.month = static_cast<std::int64_t>(*month) + 1;
        return month.has_value();
      }
      value = digits(text, pos, count, width);
      if (value) out.month = *value;
      return value && *value >= 1 && *value <= 12;
    case 'd':
      value = digits(text, pos, count, width);
      if (value) out.day = *value;
      return value && *value >= 1 && *value <= 31;
    case 'H':
    case 'k':
    case 'K':
    case 'h': {
      value = digits(text, pos, count, width);
      if (!value) return false;
      state.twelveHour = element.letter == 'h' || element.letter == 'K';
      const std::int64_t limit = element.letter == 'k' ? 24 : state.twelveHour ? 12 : 23;
      out.hour = *value % (state.twelveHour ? 12 : 24);
      return *value <= limit;
    }
    case 'm':
    case 's':
      value = digits(text, pos, count, width);
      if (value) (element.letter == 'm' ? out.minute : out.second) = *value;
      return value && *value <= 59;
    case 'S':
    case '~': {
      const std::size_t start = pos;
      value = element.letter == '~' ? digits(text, pos, 1, kMaxFractionDigits)
                                    : digits(text, pos, count, count);
      if (value) out.nanos = fractionNanos(*value, pos - start);
      return value.has_value();
    }
    case 'a':
      if (text.substr(pos, 2) != "AM" && text.substr(pos, 2) != "PM") return false;
      state.afternoon = text[pos] == 'P';
      pos += 2;
      return true;
    case 'E':
      return name(text, pos, kDays, element.count).has_value();
    case 'Z':
      if (count == 5) return utcName(text, pos) || offset(text, pos, Colons::Required, 2, 3, out);
      return offset(text, pos, Colons::None, 2, 2, out);
    case 'X':
    case 'x': {
      if (element.letter == 'X' && text.substr(pos, 1) == "Z") return ++pos, true;
      const Colons colons = count == 3 || count == 5 ? Colons::Required : Colons::None;
      return offset(text, pos, colons, count == 1 ? 1 : 2, count >= 4 ? 3 : 2, out);
    }
    case '@':
      return utcName(text, pos) || offset(text, pos, Colons::Either, 1, 3, out);
    default:  // 'z', 'V': a zone name; only those of UTC are known
      return utcName(text, pos);
  }
}

bool readPattern(const std::vector<Element>& elements, std::string_view text, std::size_t& pos,
                 DateReading& out, PatternState& state) {
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    if (element.kind == Element::Kind::Literal) {
      if (text.substr(pos, element.literal.size()) != element.literal) return false;
      pos += element.literal.size();
    } else if (element.kind == Element::Kind::Optional) {
      std::size_t at = pos;
      DateReading tried = out;
      PatternState triedState = state;
      if (readPattern(element.optional, text, at, tried, triedState)) {
        pos = at;
        out = tried;
        state = triedState;
      }
    } else {
      const bool numberFollows =
          i + 1 < elements.size() && elements[i + 1].kind == Element::Kind::Field &&
          kNumericLetters.find(elements[i + 1].letter) != std::string_view::npos;
      if (!readField(element, numberFollows, text, pos, out, state)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<DateReading> readDate(const Alternative& alternative, std::string_view text,
                                    std::size_t& stop) {
  DateReading reading;
  std::size_t pos = 0;
  bool ok = false;
  switch (alternative.kind) {
    case Alternative::Kind::Iso:
      ok = readIso(text, pos, reading);
      break;
    case Alternative::Kind::EpochMillis:
      ok = readEpoch(text, 1, reading);
      break;
    case Alternative::Kind::EpochSecond:
      ok = readEpoch(text, kMillisPerSecond, reading);
      break;
    case Alternative::Kind::Pattern: {
      PatternState state;
      ok = readPattern(alternative.pattern, text, pos, reading, state) && pos == text.size();
      if (state.twelveHour && state.afternoon) reading.hour += 12;
      break;
    }
  }
  stop = std::min(pos, text.size());
  if (!ok) return std::nullopt;
  return reading;
}

bool dayExists(const DateReading& r) {
  if (r.epochMillis) return true;
  constexpr std::array<std::int64_t, 12> kLengths = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  const bool leap = (r.year % 4 == 0 && r.year % 100 != 0) || r.year % 400 == 0;
  if (r.month < 1 || r.month > 12 || r.day < 1) return false;
  return r.day <= kLengths[static_cast<std::size_t>(r.month - 1)] + (r.month == 2 && leap ? 1 : 0);
}

std::int64_t epochMillis(const DateReading& r) {
  if (r.epochMillis) return *r.epochMillis;
  // Days from 1970-01-01 to the civil date (H. Hinnant's days_from_civil).
  const std::int64_t year = r.year - (r.month <= 2 ? 1 : 0);
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (r.month + (r.month > 2 ? -3 : 9)) + 2) / 5 + r.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  const std::int64_t seconds =
      days * kSecondsPerDay + r.hour * 3600 + r.minute * 60 + r.second - r.offsetSeconds;
  return seconds * kMillisPerSecond + r.nanos / kNanosPerMilli;
}

}  // namespace seatrelay::sandbox

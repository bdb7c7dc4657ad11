// Date formats of the fake Elasticsearch: the table of named formats, the compiling of Java
// patterns and "||" alternatives, and the questions a mapping asks of a format.
#include "date_formats.h"

#include <utility>

#include "date_reading.h"

namespace seatrelay::sandbox {
namespace {

using Element = DateFormat::Element;
using Alternative = DateFormat::Alternative;

// Letters java.time reserves for patterns; any other letter is an "Unknown pattern letter".
constexpr std::string_view kJavaLetters = "GuyDMLdQqYwWEecFahKkHmsSAnNVvzOXxZpB";
// The letters the sandbox reads; '@' (any ISO offset) and '~' (1 to 9 fraction digits) are its
// own, for the named formats only.
constexpr std::string_view kSupportedLetters = "yuMLdHkKhmsSaEZXxzV";
struct Named {
  std::string_view name;
  Alternative::Kind kind;
  std::string_view pattern;
};
constexpr Named kNamedFormats[] = {
    {"strict_date_optional_time", Alternative::Kind::Iso, ""},
    {"date_optional_time", Alternative::Kind::Iso, ""},
    {"strict_date_optional_time_nanos", Alternative::Kind::Iso, ""},
    {"iso8601", Alternative::Kind::Iso, ""},
    {"epoch_millis", Alternative::Kind::EpochMillis, ""},
    {"epoch_second", Alternative::Kind::EpochSecond, ""},
    {"strict_date", Alternative::Kind::Pattern, "yyyy-MM-dd"},
    {"date", Alternative::Kind::Pattern, "yyyy-MM-dd"},
    {"basic_date", Alternative::Kind::Pattern, "yyyyMMdd"},
    {"strict_year", Alternative::Kind::Pattern, "yyyy"},
    {"strict_year_month", Alternative::Kind::Pattern, "yyyy-MM"},
    {"strict_date_hour_minute", Alternative::Kind::Pattern, "yyyy-MM-dd'T'HH:mm"},
    {"strict_date_hour_minute_second", Alternative::Kind::Pattern, "yyyy-MM-dd'T'HH:mm:ss"},
    {"date_hour_minute_second", Alternative::Kind::Pattern, "yyyy-MM-dd'T'HH:mm:ss"},
    {"strict_date_hour_minute_second_millis", Alternative::Kind::Pattern,
     "yyyy-MM-dd'T'HH:mm:ss.~"},
    {"strict_date_time", Alternative::Kind::Pattern, "yyyy-MM-dd'T'HH:mm:ss.~@"},
    {"date_time", Alternative::Kind::Pattern, "yyyy-MM-dd'T'HH:mm:ss.~@"},
    {"strict_date_time_no_millis", Alternative::Kind::Pattern, "yyyy-MM-dd'T'HH:mm:ss@"},
    {"date_time_no_millis", Alternative::Kind::Pattern, "yyyy-MM-dd'T'HH:mm:ss@"},
    {"strict_hour_minute_second", Alternative::Kind::Pattern, "HH:mm:ss"},
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

platform::Expected<std::vector<Element>> compile(std::string_view pattern, std::string_view whole,
                                                 bool internal, std::size_t& pos, int depth) {
  const auto invalid = [&](const std::string& why) {
    return platform::Error{"Invalid format: [" + std::string(whole) + "]: " + why};
  };
  std::vector<Element> elements;
  while (pos < pattern.size()) {
    const char c = pattern[pos];
    if (c == '[') {
      ++pos;
      auto inner = compile(pattern, whole, internal, pos, depth + 1);
      if (!inner) return inner;
      elements.push_back(Element{Element::Kind::Optional, 0, 0, {}, std::move(inner).value()});
    } else if (c == ']') {
      if (depth == 0) return invalid("Pattern invalid as it contains ] without previous [");
      ++pos;
      return elements;
    } else if (c == '\'') {
      const std::size_t close = pattern.find('\'', pos + 1);
      if (close == std::string_view::npos)
        return invalid("Pattern ends with an incomplete string literal: " + std::string(pattern));
      const std::string_view quoted = pattern.substr(pos + 1, close - pos - 1);
      elements.push_back(
          Element{Element::Kind::Literal, 0, 0, quoted.empty() ? "'" : std::string(quoted), {}});
      pos = close + 1;
    } else if (c == '#' || c == '{' || c == '}') {
      return invalid(std::string("Pattern includes reserved character: '") + c + "'");
    } else if (isLetter(c) || (internal && (c == '@' || c == '~'))) {
      std::size_t end = pos;
      while (end < pattern.size() && pattern[end] == c) ++end;
      if (isLetter(c) && kJavaLetters.find(c) == std::string_view::npos) {
        return invalid(std::string("Unknown pattern letter: ") + c);
      }
      if (isLetter(c) && kSupportedLetters.find(c) == std::string_view::npos) {
        return invalid(std::string("the sandbox does not read pattern letter ") + c);
      }
      elements.push_back(Element{Element::Kind::Field, c, static_cast<int>(end - pos), {}, {}});
      pos = end;
    } else {
      elements.push_back(Element{Element::Kind::Literal, 0, 0, std::string(1, c), {}});
      ++pos;
    }
  }
  if (depth > 0) return invalid("Pattern invalid as it contains [ without following ]");
  return elements;
}

}  // namespace

platform::Expected<DateFormat> DateFormat::parse(std::string_view format) {
  DateFormat parsed;
  parsed.text_ = std::string(format);
  std::string_view rest = format;
  while (true) {
    const std::size_t bar = rest.find("||");
    const std::string_view piece = rest.substr(0, bar);
    Alternative alternative;
    const Named* named = nullptr;
    for (const Named& n : kNamedFormats) {
      if (n.name == piece) named = &n;
    }
    if (piece.empty())
      return platform::Error{"Invalid format: [" + parsed.text_ + "]: empty format"};
    alternative.kind = named != nullptr ? named->kind : Alternative::Kind::Pattern;
    if (alternative.kind == Alternative::Kind::Pattern) {
      std::size_t pos = 0;
      const std::string_view pattern = named != nullptr ? named->pattern : piece;
      auto elements = compile(pattern, parsed.text_, named != nullptr, pos, 0);
      if (!elements) return platform::Error{elements.error()};
      alternative.pattern = std::move(elements).value();
    }
    parsed.alternatives_.push_back(std::move(alternative));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 2);
  }
  return parsed;
}

bool DateFormat::recognises(std::string_view value) const {
  std::size_t stop = 0;
  for (const Alternative& alternative : alternatives_) {
    if (readDate(alternative, value, stop)) return true;
  }
  return false;
}

std::optional<std::int64_t> DateFormat::millis(std::string_view value) const {
  std::size_t stop = 0;
  for (const Alternative& alternative : alternatives_) {
    const std::optional<DateReading> reading = readDate(alternative, value, stop);
    if (reading && dayExists(*reading)) return epochMillis(*reading);
  }
  return std::nullopt;
}

std::size_t DateFormat::errorIndex(std::string_view value) const {
  std::size_t stop = 0;
  if (!alternatives_.empty()) readDate(alternatives_.front(), value, stop);
  return stop;
}

}  // namespace seatrelay::sandbox

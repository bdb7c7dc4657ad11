// The compact form: per field, one tag byte and its payload, numbers in as few bytes as they
// take (seven bits a byte). A shared text is its id; a date-time written exactly in Salesforce's
// layout ("2024-03-01T09:05:07.000+0000") or Tech Data's ("2024-03-01T09:05:07+0000") is its
// milliseconds or seconds, written back byte for byte; anything else is its JSON text.
#include "salesforce/loaded_fields.h"

#include <chrono>
#include <cstdio>

namespace seatrelay::salesforce {
namespace {

enum Tag : char {
  kAbsent = 0,
  kNull = 1,
  kInline = 2,
  kShared = 3,
  kMilliseconds = 4,  // Salesforce's date-time layout
  kSeconds = 5,       // Tech Data's
};

// The fields whose values recur across records: kept once each.
constexpr std::array<bool, kChangeableFields.size()> kRecurring = {
    true, true, true,  false, false, true, true, false,
    true, true, false, false, true,  true, true, false};

void appendVarint(std::string& out, std::uint64_t value) {
  do {
    out += static_cast<char>((value & 0x7F) | (value > 0x7F ? 0x80 : 0));
    value >>= 7;
  } while (value > 0);
}

// The number at `at` of `in`, moving `at` past it.
std::uint64_t readVarint(std::string_view in, std::size_t& at) {
  std::uint64_t value = 0;
  int shift = 0;
  unsigned char byte = 0;
  do {
    byte = static_cast<unsigned char>(in[at++]);
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    shift += 7;
  } while ((byte & 0x80) != 0 && at < in.size());
  return value;
}

// Signed numbers interleaved, so that small negative ones stay short too.
std::uint64_t zigzag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}
std::int64_t unzigzag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// The instant of `text` when it is exactly in `layout` (d: a digit), read as UTC, which this
// form writes back unchanged: milliseconds when the layout has them, else seconds.
std::optional<std::int64_t> instantIn(std::string_view text, std::string_view layout) {
  if (text.size() != layout.size()) return std::nullopt;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (layout[i] == 'd' ? !digit : text[i] != layout[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (text[at + i] - '0');
    return value;
  };
  using namespace std::chrono;
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  if (!date.ok() || number(11, 2) > 23 || number(14, 2) > 59 || number(17, 2) > 59) {
    return std::nullopt;
  }
  const sys_seconds at =
      sys_days{date} + hours{number(11, 2)} + minutes{number(14, 2)} + seconds{number(17, 2)};
  if (layout[19] != '.') return at.time_since_epoch().count();
  return (at + milliseconds{number(20, 3)}).time_since_epoch().count();
}

constexpr std::string_view kMillisecondLayout = "dddd-dd-ddTdd:dd:dd.ddd+0000";
constexpr std::string_view kSecondLayout = "dddd-dd-ddTdd:dd:dd+0000";

// The quoted text of an instant, `count` milliseconds or seconds since 1970.
std::string instantText(std::int64_t count, bool milliseconds) {
  using namespace std::chrono;
  const sys_time<std::chrono::milliseconds> at{
      std::chrono::milliseconds{milliseconds ? count : count * 1000}};
  const sys_days midnight = floor<days>(at);
  const year_month_day date{midnight};
  const hh_mm_ss<std::chrono::milliseconds> time{at - midnight};
  char text[40];
  std::snprintf(text, sizeof text, "\"%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string out = text;
  if (milliseconds) {
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(time.subseconds().count()));
    out += text;
  }
  return out + "+0000\"";
}

// Each field's piece of an encoded text, its tag included; an empty piece for a text that ends
// early (or an empty text: nothing kept).
std::array<std::string_view, kChangeableFields.size()> pieces(std::string_view encoded) {
  std::array<std::string_view, kChangeableFields.size()> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < out.size() && at < encoded.size(); ++i) {
    const std::size_t start = at;
    const char tag = encoded[at++];
    if (tag == kInline) {
      at += readVarint(encoded, at);
    } else if (tag != kAbsent && tag != kNull) {
      (void)readVarint(encoded, at);
    }
    out[i] = encoded.substr(start, at - start);
  }
  return out;
}

}  // namespace

std::uint32_t LoadedFieldStore::shared(std::string text) {
  const auto [at, added] =
      ids_.try_emplace(std::move(text), static_cast<std::uint32_t>(ids_.size()));
  if (added) texts_.push_back(&at->first);
  return at->second;
}

void LoadedFieldStore::append(std::string& out, std::size_t field, const json::Value* value) {
  if (value == nullptr) {
    out += kAbsent;
    return;
  }
  if (value->isNull()) {
    out += kNull;
    return;
  }
  if (const std::string* text = value->asString()) {
    for (const auto& [layout, tag] :
         {std::pair{kMillisecondLayout, kMilliseconds}, std::pair{kSecondLayout, kSeconds}}) {
      if (const std::optional<std::int64_t> count = instantIn(*text, layout)) {
        out += tag;
        appendVarint(out, zigzag(*count));
        return;
      }
    }
  }
  std::string written = json::write(*value);
  if (kRecurring[field]) {
    out += kShared;
    appendVarint(out, shared(std::move(written)));
    return;
  }
  out += kInline;
  appendVarint(out, written.size());
  out += written;
}

std::string LoadedFieldStore::encode(const Record& record) {
  std::string out;
  for (std::size_t i = 0; i < kChangeableFields.size(); ++i) {
    append(out, i, record.field(kChangeableFields[i]));
  }
  return out;
}

std::string LoadedFieldStore::encodeOver(std::string_view previous, const Record& record) {
  const auto before = pieces(previous);
  std::string out;
  for (std::size_t i = 0; i < kChangeableFields.size(); ++i) {
    const json::Value* value = record.field(kChangeableFields[i]);
    if (value == nullptr && !before[i].empty()) {
      out += before[i];
    } else {
      append(out, i, value);
    }
  }
  return out;
}

std::optional<std::string> LoadedFieldStore::value(std::string_view encoded,
                                                   std::size_t field) const {
  const std::string_view piece = pieces(encoded)[field];
  if (piece.empty()) return std::nullopt;
  std::size_t at = 1;
  switch (piece[0]) {
    case kNull:
      return std::string("null");
    case kMilliseconds:
    case kSeconds:
      return instantText(unzigzag(readVarint(piece, at)), piece[0] == kMilliseconds);
    case kShared:
      return *texts_[readVarint(piece, at)];
    case kInline: {
      (void)readVarint(piece, at);
      return std::string(piece.substr(at));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace seatrelay::salesforce

// The compact form: per field, one tag byte and its payload. A shared text is a four-byte id; a
// date-time written exactly as Salesforce writes one ("2024-03-01T09:05:07.000+0000") is eight
// bytes of milliseconds and is written back byte for byte; anything else is its JSON text.
#include "salesforce/loaded_fields.h"

#include <chrono>
#include <cstdio>

namespace seatrelay::salesforce {
namespace {

enum Tag : char { kAbsent = 0, kNull = 1, kInline = 2, kShared = 3, kInstant = 4 };

// The fields whose values recur across records: kept once each.
constexpr std::array<bool, kChangeableFields.size()> kRecurring = {
    true, true, true,  false, false, true, true, false,
    true, true, false, false, true,  true, true, false};

constexpr std::size_t kInstantText = 28;  // 2024-03-01T09:05:07.000+0000

void appendNumber(std::string& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t readNumber(std::string_view in, std::size_t at, std::size_t bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes; ++i) {
    value |= std::uint64_t{static_cast<unsigned char>(in[at + i])} << (8 * i);
  }
  return value;
}

// The milliseconds of `text` when it is exactly a Salesforce date-time that this form writes
// back unchanged.
std::optional<std::int64_t> salesforceInstant(std::string_view text) {
  if (text.size() != kInstantText || text.substr(23) != "+0000") return std::nullopt;
  constexpr std::string_view kLayout = "dddd-dd-ddTdd:dd:dd.ddd";
  for (std::size_t i = 0; i < kLayout.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kLayout[i] == 'd' ? !digit : text[i] != kLayout[i]) return std::nullopt;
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
  const sys_time<milliseconds> at = sys_days{date} + hours{number(11, 2)} + minutes{number(14, 2)} +
                                    seconds{number(17, 2)} + milliseconds{number(20, 3)};
  return at.time_since_epoch().count();
}

std::string instantText(std::int64_t milliseconds) {
  using namespace std::chrono;
  const sys_time<std::chrono::milliseconds> at{std::chrono::milliseconds{milliseconds}};
  const sys_days midnight = floor<days>(at);
  const year_month_day date{midnight};
  const hh_mm_ss<std::chrono::milliseconds> time{at - midnight};
  char text[40];
  std::snprintf(text, sizeof text, "\"%04d-%02u-%02uT%02d:%02d:%02d.%03d+0000\"",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

// Each field's piece of an encoded text, its tag included; an empty piece for a text that ends
// early (or an empty text: nothing kept).
std::array<std::string_view, kChangeableFields.size()> pieces(std::string_view encoded) {
  std::array<std::string_view, kChangeableFields.size()> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < out.size() && at < encoded.size(); ++i) {
    const std::size_t start = at;
    const char tag = encoded[at++];
    std::size_t length = 0;
    if (tag == kInstant) {
      length = 8;
    } else if (tag == kShared) {
      length = 4;
    } else if (tag == kInline) {
      int shift = 0;
      unsigned char byte = 0;
      do {
        byte = static_cast<unsigned char>(encoded[at++]);
        length |= std::size_t{byte & 0x7Fu} << shift;
        shift += 7;
      } while ((byte & 0x80) != 0);
    }
    at += length;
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
    if (const std::optional<std::int64_t> ms = salesforceInstant(*text)) {
      out += kInstant;
      appendNumber(out, static_cast<std::uint64_t>(*ms), 8);
      return;
    }
  }
  std::string written = json::write(*value);
  if (kRecurring[field]) {
    out += kShared;
    appendNumber(out, shared(std::move(written)), 4);
    return;
  }
  out += kInline;
  // The length in as few bytes as it takes, seven bits a byte.
  std::size_t length = written.size();
  do {
    out += static_cast<char>((length & 0x7F) | (length > 0x7F ? 0x80 : 0));
    length >>= 7;
  } while (length > 0);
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
  switch (piece[0]) {
    case kNull:
      return std::string("null");
    case kInstant:
      return instantText(static_cast<std::int64_t>(readNumber(piece, 1, 8)));
    case kShared:
      return *texts_[readNumber(piece, 1, 4)];
    case kInline: {
      std::size_t at = 1;
      while ((static_cast<unsigned char>(piece[at]) & 0x80) != 0) ++at;
      return std::string(piece.substr(at + 1));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace seatrelay::salesforce

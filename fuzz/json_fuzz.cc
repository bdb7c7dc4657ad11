// Fuzz entry for the JSON reader and writer: reading never crashes, the pull reader hands out
// only valid UTF-8 and ends as parsing into a tree does (verdict and failure text), what it accepts
// is written as valid UTF-8 that reads back and writes again to the same bytes, and a double
// written by appendDouble reads back to the same bits.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_entry.h"
#include "platform/json.h"
#include "platform/json_reader.h"

namespace seatrelay::fuzz {
namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Decodes code point by code point; rejects overlong forms, surrogates and values beyond
// U+10FFFF. Kept apart from the writer's own tables on purpose.
bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 1;
    char32_t cp = lead;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        length = 2;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
      } else {
        return false;
      }
      cp = lead & (0x7F >> length);
      if (i + length > s.size()) return false;
      for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(s[i + k]);
        if ((byte & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte & 0x3F);
      }
      constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    i += length;
  }
  return true;
}

void checkDoubleRoundTrip(double value) {
  if (!std::isfinite(value)) return;
  std::string text;
  json::appendDouble(text, value);
  double back = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), back);
  check(result.ec == std::errc() && result.ptr == text.data() + text.size());
  check(std::memcmp(&back, &value, sizeof value) == 0);
}

// Reads the text with the pull reader twice, token by token and by skipping the value whole:
// every name and string it hands out is valid UTF-8, and both walks end as parse() did.
void checkReader(std::string_view input, const platform::Expected<json::Value>& parsed) {
  json::Reader tokens(input);
  json::Token token = json::Token::Null;
  while (token != json::Token::End && token != json::Token::Error) {
    token = tokens.next();
    if (token == json::Token::Name || token == json::Token::String) {
      check(isValidUtf8(tokens.text()));
    }
  }
  json::Reader skipping(input);
  const bool skipped = skipping.skipValue() && skipping.next() == json::Token::End;
  check((token == json::Token::End) == parsed.ok());
  check(skipped == parsed.ok());
  if (parsed) {
    check(tokens.depth() == 0 && skipping.depth() == 0);
  } else {
    check(tokens.error() == parsed.error() && skipping.error() == parsed.error());
  }
}

}  // namespace

void json(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    checkDoubleRoundTrip(value);
  }
  const auto parsed = json::parse(input);
  checkReader(input, parsed);
  if (!parsed) return;
  const std::string written = json::write(*parsed);
  check(isValidUtf8(written));
  const auto reread = json::parse(written);
  check(reread.ok());
  check(json::write(*reread) == written);
  if (const auto number = parsed->asDouble()) checkDoubleRoundTrip(*number);
}

}  // namespace seatrelay::fuzz

SEATRELAY_FUZZ_ENTRY(json)

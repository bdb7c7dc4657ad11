// Word-at-a-time scanning of text for the bytes that need attention: a JSON reader or writer
// spends most of its time skipping runs of plain ASCII, and eight bytes tested at once cost
// about what one byte tested alone does.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace seatrelay::platform::ascii {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether one of the eight bytes of `word` is below 0x20, at or above 0x80, or one of
// `specials`. (A byte equal to c leaves a zero in word ^ c, and x - 1 borrows into the high
// bit only below a zero byte or at one: there are no false alarms.)
template <char... specials>
constexpr bool anyOutside(std::uint64_t word) {
  std::uint64_t flags = word & kHighBits;
  flags |= (word - kEachByte * 0x20) & ~word & kHighBits;
  for (const char special : {specials...}) {
    const std::uint64_t match = word ^ (kEachByte * static_cast<unsigned char>(special));
    flags |= (match - kEachByte) & ~match & kHighBits;
  }
  return flags != 0;
}

// The end of the run of plain bytes of `text` from `from`: `plain` says which bytes are plain,
// and must agree with anyOutside<specials...> (every byte it reports is not plain, and no
// other is).
template <char... specials>
std::size_t plainRunEnd(std::string_view text, std::size_t from,
                        const std::array<bool, 256>& plain) {
  const char* at = text.data() + from;
  const char* const end = text.data() + text.size();
  while (end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if (anyOutside<specials...>(word)) break;
    at += 8;
  }
  while (at < end && plain[static_cast<unsigned char>(*at)]) ++at;
  return static_cast<std::size_t>(at - text.data());
}

}  // namespace seatrelay::platform::ascii

// Word-at-a-time scanning of text for the bytes that need attention: a JSON reader or writer
// spends most of its time skipping runs of plain ASCII, and eight bytes tested at once cost
// about what one byte tested alone does.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace seatrelay::platform::ascii {

inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each byte of `word` that is below 0x20, at or above 0x80, or one of
// `specials`, and perhaps of bytes above such a byte. (A byte equal to c leaves a zero in
// word ^ c; x - 1 borrows into a byte's high bit only at a zero byte or above one, so the lowest
// flag is always right.)
template <char... specials>
constexpr std::uint64_t outsideFlags(std::uint64_t word) {
  const auto zeros = [](std::uint64_t x) { return (x - kEachByte) & ~x & kHighBits; };
  return (word & kHighBits) | ((word - kEachByte * 0x20) & ~word & kHighBits) |
         (zeros(word ^ (kEachByte * static_cast<unsigned char>(specials))) | ... | 0);
}

// The end of the run of plain bytes of `text` from `from`: `plain` says which bytes are plain,
// and must agree with outsideFlags<specials...> (every byte it flags first is not plain, and
// every other byte is).
template <char... specials>
std::size_t plainRunEnd(std::string_view text, std::size_t from,
                        const std::array<bool, 256>& plain) {
  const char* at = text.data() + from;
  const char* const end = text.data() + text.size();
  while (end - at >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if (const std::uint64_t flags = outsideFlags<specials...>(word); flags != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        // The first byte in memory is the lowest of the word.
        at += std::countr_zero(flags) / 8;
        return static_cast<std::size_t>(at - text.data());
      }
      break;
    }
    at += 8;
  }
  while (at < end && plain[static_cast<unsigned char>(*at)]) ++at;
  return static_cast<std::size_t>(at - text.data());
}

}  // namespace seatrelay::platform::ascii

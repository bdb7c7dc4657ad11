#include "platform/ascii_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace seatrelay::platform::ascii {
namespace {

// What the reader treats as plain inside a string, and what the writer copies as it is.
std::array<bool, 256> plainBut(std::string_view specials) {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = true;
  for (const char c : specials) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}

// Every byte value at every offset of a run longer than two words, and the run cut short at
// every length: the word-at-a-time scan stops exactly where a byte-by-byte scan would.
TEST(AsciiScanTest, StopsAtTheFirstByteThatIsNotPlain) {
  const auto reader = plainBut("\"\\");
  const auto writer = plainBut("\"\\<>&");
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(value);
      for (std::size_t from = 0; from <= at; from += 3) {
        SCOPED_TRACE("byte " + std::to_string(value) + " at " + std::to_string(at) + " from " +
                     std::to_string(from));
        EXPECT_EQ((plainRunEnd<'"', '\\'>(text, from, reader)), reader[value] ? 19 : at);
        EXPECT_EQ((plainRunEnd<'"', '\\', '<', '>', '&'>(text, from, writer)),
                  writer[value] ? 19 : at);
      }
    }
  }
  for (std::size_t length = 0; length < 19; ++length) {
    const std::string text(length, 'z');
    EXPECT_EQ((plainRunEnd<'"', '\\'>(text, 0, reader)), length);
  }
}

// A byte that is plain next to one that is not, in both orders within one word: the borrow of
// one byte's test must not flag its neighbour.
TEST(AsciiScanTest, NeighbouringBytesDoNotFlagEachOther) {
  const auto reader = plainBut("\"\\");
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      std::string text = "abcdefgh";
      text[3] = static_cast<char>(first);
      text[4] = static_cast<char>(second);
      const std::size_t expected = !reader[first] ? 3 : !reader[second] ? 4 : 8;
      ASSERT_EQ((plainRunEnd<'"', '\\'>(text, 0, reader)), expected)
          << "bytes " << first << ", " << second;
    }
  }
}

}  // namespace
}  // namespace seatrelay::platform::ascii

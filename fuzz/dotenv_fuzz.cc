// Fuzzes the `.env` parser on arbitrary text: it must not crash, must give each key once, and
// must give the same answer every time for the same text.
#include <cstdlib>
#include <set>
#include <string_view>

#include "fuzz_entry.h"
#include "platform/dotenv.h"

namespace seatrelay::fuzz {

void dotenv(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto entries = platform::dotenv::parse(text);
  if (entries != platform::dotenv::parse(text)) std::abort();
  if (!entries) return;
  std::set<std::string_view> keys;
  for (const auto& entry : *entries) {
    if (!keys.insert(entry.first).second) std::abort();
  }
}

}  // namespace seatrelay::fuzz

SEATRELAY_FUZZ_ENTRY(dotenv)

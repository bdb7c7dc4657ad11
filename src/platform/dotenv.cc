// Placeholder until the reader lands.
#include "platform/dotenv.h"

namespace seatrelay::platform::dotenv {
std::optional<Entries> parse(std::string_view) { return std::nullopt; }
bool load(const std::string&) { return false; }
}  // namespace seatrelay::platform::dotenv

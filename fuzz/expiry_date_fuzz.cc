// Fuzz entry for the expiry-date reader: it never crashes, a refusal quotes the input, and an
// accepted date written in the Salesforce layout reads back as the same time.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_entry.h"
#include "salesforce/field_dates.h"

void seatrelay::fuzz::expiryDate(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = salesforce::parseExpiryDate(text);
  if (!parsed) {
    if (parsed.error().find(text) == std::string::npos) std::abort();
    return;
  }
  std::string written = salesforce::formatSalesforceDate(*parsed);
  if (written.empty() || written.back() != 'Z') std::abort();
  written.pop_back();
  written += "+0000";
  const auto again = salesforce::parseExpiryDate(written);
  if (!again || *again != *parsed) std::abort();
}

SEATRELAY_FUZZ_ENTRY(expiryDate)

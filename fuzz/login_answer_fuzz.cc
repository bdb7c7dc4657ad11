// Fuzz entry for the SOAP login answer reader: it never crashes, and an accepted answer always
// carries a session id and a server URL.
#include <cstdlib>
#include <string_view>

#include "fuzz_entry.h"
#include "salesforce/api/soap_login.h"

void seatrelay::fuzz::loginAnswer(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto answer = salesforce::api::parseLoginAnswer(body);
  if (answer && (answer->sessionID.empty() || answer->serverURL.empty())) std::abort();
  (void)salesforce::api::soapFaultString(body);
}

SEATRELAY_FUZZ_ENTRY(loginAnswer)

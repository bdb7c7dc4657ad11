// The reserve check and the closing line of the daily API allocation.
#include "salesforce/api_allocation.h"

#include "platform/log.h"

namespace seatrelay::salesforce {

void stopBelowApiReserve(const Session& session, int reservePercent) {
  const std::optional<api::ApiUsage>& usage = session.firstApiUsage();
  if (reservePercent <= 0 || !usage) return;
  const std::int64_t left = usage->max > usage->used ? usage->max - usage->used : 0;
  // left / max < reserve / 100, without rounding.
  if (left * 100 >= static_cast<std::int64_t>(reservePercent) * usage->max) return;
  platform::console().fatal(platform::formatMessage(
      "Salesforce API usage %v of the org's daily allocation leaves %v calls, less than "
      "SALESFORCE_API_RESERVE=%v %%: the run stops before any write",
      api::usageText(*usage), left, reservePercent));
}

std::string apiUsageLine(const api::ApiUsage& usage) {
  return "Salesforce API usage : " + api::usageText(usage);
}

}  // namespace seatrelay::salesforce

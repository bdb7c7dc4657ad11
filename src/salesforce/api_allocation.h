// The org's daily API allocation, as the run watches it: the REST answers report it
// (api/limit_info.h), the run stops before any write when too little of it is left
// (SALESFORCE_API_RESERVE), and the closing lines say how much of it was used.
#pragma once

#include <optional>
#include <string>

#include "salesforce/api/limit_info.h"
#include "salesforce/licences.h"

namespace seatrelay::salesforce {

// The most SALESFORCE_API_RESERVE may ask for: a percentage.
inline constexpr int kMaxApiReserve = 100;

// Stops the run with a fatal line naming both numbers when the first REST answer of `session`
// reported an api-usage that leaves less than `reservePercent` percent of the allocation.
// Nothing for a reserve of 0, or when no answer reported the allocation.
void stopBelowApiReserve(const Session& session, int reservePercent);

// "Salesforce API usage : USED/MAX", the closing line of a run whose answers reported it.
std::string apiUsageLine(const api::ApiUsage& usage);

}  // namespace seatrelay::salesforce

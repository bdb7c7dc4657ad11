// Salesforce's daily API allocation as its REST answers report it. Every REST answer carries
// the header "Sforce-Limit-Info: api-usage=USED/MAX" (the calls the org made in the last 24
// hours and its allocation), sometimes with other entries after a ";" ("api-bursts=1/750",
// "per-app-api-usage=17/250(appName=...)"). A call made once the allocation is spent is refused
// with 403 and the error code REQUEST_LIMIT_EXCEEDED ("TotalRequests Limit exceeded.").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace seatrelay::salesforce::api {

// The answer header that reports the allocation.
inline constexpr const char* kLimitInfoHeader = "Sforce-Limit-Info";
// The error code of a call refused because the allocation is spent.
inline constexpr std::string_view kRequestLimitExceeded = "REQUEST_LIMIT_EXCEEDED";

struct ApiUsage {
  std::int64_t used = 0;  // calls made in the last 24 hours
  std::int64_t max = 0;   // the org's allocation

  bool operator==(const ApiUsage&) const = default;
};

// The api-usage entry of a Sforce-Limit-Info value: two decimal numbers without sign around
// "/", the allocation above 0, blanks allowed around entries; nullopt when there is none.
std::optional<ApiUsage> parseLimitInfo(std::string_view value);

// "USED/MAX", as the run's closing line shows it.
std::string usageText(const ApiUsage& usage);

}  // namespace seatrelay::salesforce::api

// Salesforce's generic login servers and what they accept. The JWT bearer flow takes as its
// assertion's audience only a login server (https://login.salesforce.com for a production or
// developer org, https://test.salesforce.com for a sandbox org) or an Experience Cloud site,
// never a My Domain address; the client credentials flow is refused by both login servers
// ("request not supported on this domain") and needs the org's My Domain address.
#pragma once

#include <string>
#include <string_view>

namespace seatrelay::salesforce {

inline constexpr std::string_view kProductionLoginServer = "https://login.salesforce.com";
inline constexpr std::string_view kSandboxLoginServer = "https://test.salesforce.com";

// The JWT audience for a run signing in at `salesforceURL`: kSandboxLoginServer when its host
// is test.salesforce.com or ends in .sandbox.my.salesforce.com (a sandbox org's My Domain),
// kProductionLoginServer otherwise. Host names compare in any letter case.
std::string defaultJwtAudience(std::string_view salesforceURL);

// Whether the host of `salesforceURL` is login.salesforce.com or test.salesforce.com.
bool isGenericLoginServer(std::string_view salesforceURL);

}  // namespace seatrelay::salesforce

// What the fake services hold and expect: credentials, the Tech Data pages (written out in the
// scenario file or generated), the search index's account, the faults to inject. A default
// Scenario serves a small generated data set with the credentials below.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "faults.h"
#include "platform/expected.h"
#include "salesforce_scenario.h"
#include "search_scenario.h"
#include "teams_scenario.h"

namespace seatrelay::sandbox {

// Parameters of generated Tech Data pages: `customers` end customers, each with
// `subscriptionsPerCustomer` subscriptions, a share of them from Microsoft.
struct Generation {
  std::int64_t customers = 3;
  std::int64_t subscriptionsPerCustomer = 4;
  double microsoftShare = 0.75;  // 0 to 1, spread evenly over all subscriptions
  std::int64_t customersPerPage = 2;
  std::int64_t subscriptionsPerPage = 3;
};

struct TechdataScenario {
  std::string clientID = "j0_hebsj_wqutq_iaofoi";
  std::string clientSecret = "sandbox-client-secret";
  std::string accessToken = "sandbox-access-token";
  std::string soin = "sandbox-soin";
  std::int64_t expiresIn = 3599;
  // Largest accepted distance between the Timestamp header and the sandbox's clock; zero
  // accepts any well-formed timestamp (tests that pin the program's clock need that).
  std::chrono::seconds timestampTolerance{0};
  // Generated pages when set; otherwise the verbatim answers below.
  std::optional<Generation> generate = Generation{};
  // Verbatim answer bodies: page n of the end customers is endCustomerPages[n - 1]; page n of
  // customer c's subscriptions is subscriptionPages[c][n - 1]. A customer without an entry
  // has one empty page.
  std::vector<std::string> endCustomerPages;
  std::map<std::string, std::vector<std::string>, std::less<>> subscriptionPages;
};

struct Scenario {
  TechdataScenario techdata;
  SearchScenario search;
  SalesforceScenario salesforce;
  TeamsScenario teams;
  std::vector<Fault> faults;
  std::size_t requestLogLimit = 0;  // requests kept in the log; 0 keeps all
  // Waited before answering every request to a service (not /_sandbox/), standing in for the
  // network between the program and the real services.
  std::chrono::milliseconds latency{0};
};

// Reads a scenario file's text (format in sandbox/README.md). Absent members keep the
// defaults above; unknown members are an error.
platform::Expected<Scenario> parseScenario(std::string_view text);

// Reads and parses the scenario file at `path`.
platform::Expected<Scenario> loadScenarioFile(const std::filesystem::path& path);

}  // namespace seatrelay::sandbox

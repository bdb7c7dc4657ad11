// A generated scenario for end-to-end runs that compare two ways of running over the same data
// (single and bulk mode, one request at a time and several in flight).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/json.h"
#include "server.h"

namespace seatrelay::e2e {

// Pages of a generated scenario: a few customers, several pages, keys drawn from a small pool
// so that some come back on another page or under another customer, Microsoft and others,
// texts with accents and markup.
struct Generated {
  std::vector<std::string> endCustomerPages;
  std::map<std::string, std::vector<std::string>> subscriptionPages;
  std::vector<json::Object> licences;
};

// With `distinctKeys`, no key is listed twice (a key listed twice with other values is updated
// twice on every run, in either mode).
Generated generate(unsigned seed, bool distinctKeys = false);

// The counts of a run's closing lines: created, updated, unchanged.
std::array<std::int64_t, 3> closingCounts(const std::vector<std::string>& lines);

// Every licence record and document `box` holds, as text: the records in the order of their
// text, each record (and each document's link to one) named by its key rather than by the Id
// and Name Salesforce gave it.
std::string heldText(sandbox::Sandbox& box);

}  // namespace seatrelay::e2e

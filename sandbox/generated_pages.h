// Generated Tech Data pages: end customers and their subscriptions made up on request from
// their index alone, so that a data set of any size costs nothing until a page is asked for
// and every run of the sandbox serves the same data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scenario.h"

namespace seatrelay::sandbox {

// The id of the customer at `index` (0-based): the decimal number 5000001 + index.
std::string generatedCustomerID(std::int64_t index);

// The key of subscription `index` (0-based) of customer `customer`: "<customer id>-0001"...
std::string generatedSubscriptionKey(std::int64_t customer, std::int64_t index);

// Whether the subscription at `index` of customer `customer` is a Microsoft one: the share
// `microsoftShare` is spread evenly over the sequence of all subscriptions.
bool generatedIsMicrosoft(const Generation& generation, std::int64_t customer, std::int64_t index);

// The body of end-customer page `page` (from 1); nothing past the last page. Page 1 exists
// even when there is no customer.
std::optional<std::string> generatedEndCustomerPage(const Generation& generation,
                                                    std::int64_t page);

// The body of page `page` of the subscriptions of the customer with id `customerId`; nothing
// for an unknown customer or past the last page.
std::optional<std::string> generatedSubscriptionPage(const Generation& generation,
                                                     std::string_view customerID,
                                                     std::int64_t page);

// Page 1 of a customer without subscriptions: no record, no page.
std::string emptySubscriptionPage();

}  // namespace seatrelay::sandbox

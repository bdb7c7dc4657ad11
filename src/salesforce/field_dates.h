// The dates of licence fields. The expiry date of a subscription is read strictly and written
// back in the layout Salesforce takes, and an instant Salesforce or Tech Data writes is read by
// meaning, to compare a record's fields. Pure functions: no locale, no time zone database, no
// libc parsing.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/expected.h"

namespace seatrelay::salesforce {

// Layout of dates sent to Salesforce, always UTC with a literal "Z": 2022-03-15T14:07:09Z.
// Conversions: %Y four-digit year, %m month, %d day, %H hours 00-23, %M minutes, %S seconds,
// %% a percent sign; every other character is written as it is.
inline constexpr std::string_view sfDateFormat = "%Y-%m-%dT%H:%M:%SZ";

// `t` written in UTC with `sfDateFormat`. Precondition: t lies in the years 0000 to 9999.
std::string formatSalesforceDate(std::chrono::sys_seconds t);

// Reads an expiry date such as 2024-03-01T09:05:07.250+0000: four-digit year "-" two-digit
// month "-" two-digit day "T" hours in one or two digits ":" two-digit minutes ":" two-digit
// seconds, an optional fraction ("." or "," then digits, dropped), then exactly "+0000" and
// nothing more. The time is taken as UTC. Month 1-12, a day that exists in that month of that
// year, hours 0-23, minutes and seconds 0-59. The error text quotes `text`.
platform::Expected<std::chrono::sys_seconds> parseExpiryDate(std::string_view text);

// An ISO 8601 instant with a zone, as Salesforce and Tech Data write them:
// YYYY-MM-DDTHH:MM:SS, an optional fraction (up to nine digits), then "Z", "+HH:MM" or "+HHMM"
// (or "-"). nullopt for anything else, or a date or time out of range.
std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> parseInstant(std::string_view text);

}  // namespace seatrelay::salesforce

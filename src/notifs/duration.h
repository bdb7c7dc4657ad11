// The compact duration form the run summary shows: the largest units first, the seconds with
// their decimals.
#pragma once

#include <chrono>
#include <string>

namespace seatrelay::notifs {

// "0s"; below one second a single unit ("750ns", "12.5µs", "850ms"); from one second "4.2s",
// "2m3.5s", "1h0m0s", "26h3m7s". Decimals lose their trailing zeros (and the point when none
// remain); negatives get a "-".
std::string formatDuration(std::chrono::nanoseconds d);

}  // namespace seatrelay::notifs

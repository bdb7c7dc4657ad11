// The lines a run logs for the outcome of a licence write, the same whichever writer sent it.
#pragma once

#include <string_view>

namespace seatrelay::app {

// The debug line of a licence record created: its Name, then the message.
void logCreated(std::string_view sfName);

// The error line of an update Salesforce refused, ending with the record's Id.
void logRefusedUpdate(std::string_view sfID);

// The fatal line of a create that gave no Id or no Name: the run stops.
[[noreturn]] void stopOnRefusedCreate();

}  // namespace seatrelay::app

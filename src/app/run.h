// The run: start-up, then the synchronisation walk.
#pragma once

namespace seatrelay::app {

// Start-up and the run as far as it goes. Returns normally for a completed run; a fatal line
// throws platform::FatalStop.
void runProgram();

}  // namespace seatrelay::app

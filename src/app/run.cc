// The run: start-up, then the synchronisation walk.
#include "app/run.h"

#include "app/startup.h"

namespace seatrelay::app {

void runProgram() { init(); }

}  // namespace seatrelay::app

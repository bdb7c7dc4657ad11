// seatrelay: one start is one run. main() only turns a fatal stop into exit status 1.
#include "app/run.h"
#include "platform/log.h"

int main() {
  try {
    seatrelay::app::runProgram();
  } catch (const seatrelay::platform::FatalStop& stop) {
    return stop.exitStatus;
  }
  return 0;
}

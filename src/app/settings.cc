// The one Settings instance of the process.
#include "app/settings.h"

namespace seatrelay::app {

Settings& mutableSettings() {
  static Settings instance;
  return instance;
}

const Settings& settings() { return mutableSettings(); }

}  // namespace seatrelay::app

// The one place start-up reads the environment.
#include "app/environment.h"

#include <algorithm>
#include <cstdlib>

namespace seatrelay::app {
namespace {

std::vector<std::string>& names() {
  static std::vector<std::string> read;
  return read;
}

}  // namespace

std::string settingValue(const char* name) {
  std::vector<std::string>& read = names();
  if (std::find(read.begin(), read.end(), name) == read.end()) read.emplace_back(name);
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

const std::vector<std::string>& settingsRead() { return names(); }

}  // namespace seatrelay::app

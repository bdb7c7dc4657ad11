// Reading a setting from the process environment (after `.env` filled it), and the names read
// so far: the list of settings the program knows, which env.example, the README and the manual
// page must each name (a test holds them to it).
#pragma once

#include <string>
#include <vector>

namespace seatrelay::app {

// The value of the environment variable `name`, empty when unset; notes `name` as read.
std::string settingValue(const char* name);

// Every variable settingValue() has read in this process, each once, in the order first read.
const std::vector<std::string>& settingsRead();

}  // namespace seatrelay::app

// Files that hold the program's secrets: `.env`, the file of --env-file and the JWT sign-in's
// private key. Readable by other users of the machine, they give away every credential of the
// run; start-up says so, once per file, and runs on.
#pragma once

#include <string>

namespace seatrelay::app {

// Writes one warning line naming `path`, its mode and the fix (chmod 600) when its group or
// others hold any permission on it. Nothing for a file that does not exist.
void warnIfOpenToOthers(const std::string& path);

}  // namespace seatrelay::app

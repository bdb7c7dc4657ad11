// The mode check of the files that hold secrets.
#include "app/secret_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/log.h"

namespace seatrelay::app {

void warnIfOpenToOthers(const std::string& path) {
  struct stat info {};
  // Only a file that can be read holds secrets: a directory in its place is refused elsewhere.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const auto open = info.st_mode & (S_IRWXG | S_IRWXO);
  if (open == 0) return;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  platform::console().warn(platform::formatMessage(
      "'%v' holds secrets and other users may read it (mode %v): chmod 600 '%v'", path, mode,
      path));
}

}  // namespace seatrelay::app

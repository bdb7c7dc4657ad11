// One run at a time. Two overlapping runs (cron and a manual start, a timer and cron) would both
// find the same licence records missing and both create them. A run holds an exclusive flock on
// its lock file from before its first request until the process ends; the file holds the pid of
// the run that holds it, for the line that refuses the next one.
#pragma once

#include <string>

#include "platform/expected.h"

namespace seatrelay::app {

class RunLock {
 public:
  // Takes the lock on `path` (made when missing) without waiting. Fails when another process
  // holds it, with a text naming the file and that process's pid, or when the file cannot be
  // opened.
  static platform::Expected<RunLock> acquire(const std::string& path);

  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&& other) noexcept;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  // Releases the lock (the process's exit does so too). The file stays.
  ~RunLock();

 private:
  explicit RunLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace seatrelay::app

// One run at a time. Two overlapping runs (cron and a manual start, a timer and cron) would both
// find the same licence records missing and both create them. A run holds an exclusive flock on
// its lock file from before its first request until the process ends; the file holds the pid of
// the run that holds it, for the line that refuses the next one.
#pragma once

#include <string>

#include "platform/expected.h"

namespace seatrelay::app {

// The exit status of a run refused because another run holds the lock: EX_TEMPFAIL of
// sysexits.h, a temporary condition and not a failure (the units count it as a success).
inline constexpr int kLockHeldExitStatus = 75;

// Why RunLock::acquire() failed.
enum class LockFailure {
  Held,      // another process holds the lock
  Unusable,  // the file cannot be opened or locked
};

class RunLock {
 public:
  // Takes the lock on `path` (made when missing) without waiting. Fails when another process
  // holds it, with a text naming the file and that process's pid, or when the file cannot be
  // opened; `failure`, when given, receives which of the two.
  static platform::Expected<RunLock> acquire(const std::string& path,
                                             LockFailure* failure = nullptr);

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

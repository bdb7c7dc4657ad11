// flock(2) on an open descriptor: the kernel releases it when the process ends, however it ends,
// so a crashed run never leaves a stale lock behind; the file itself is never removed (removing
// it would let two runs lock two different files of the same name).
#include "app/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace seatrelay::app {
namespace {

constexpr std::size_t kPidTextBytes = 32;

// The pid the holder wrote into the file; empty when there is none yet.
std::string holderPid(int fd) {
  char buffer[kPidTextBytes] = {};
  const ssize_t got = pread(fd, buffer, sizeof buffer - 1, 0);
  std::string_view text(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  for (char c : text) {
    if (c < '0' || c > '9') return {};
  }
  return std::string(text);
}

}  // namespace

platform::Expected<RunLock> RunLock::acquire(const std::string& path, LockFailure* failure) {
  LockFailure ignored;
  LockFailure& kind = failure != nullptr ? *failure : ignored;
  kind = LockFailure::Unusable;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    return platform::Error{"Cannot open the lock file '" + path + "': " + std::strerror(errno)};
  }
  RunLock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      return platform::Error{"Cannot lock the lock file '" + path + "': " + std::strerror(errno)};
    }
    kind = LockFailure::Held;
    const std::string pid = holderPid(fd);
    return platform::Error{"Another run holds the lock file '" + path + "' (pid " +
                           (pid.empty() ? std::string("unknown") : pid) +
                           "): this run stops without doing anything"};
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  // The pid is only for the message of a refused run: failing to write it changes nothing.
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  return lock;
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace seatrelay::app

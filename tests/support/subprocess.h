// Runs a program as a child process with a chosen environment and working directory, and
// collects its exit status, standard output and standard error. For end-to-end tests of the
// real binaries.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace seatrelay::testing {

struct ProcessResult {
  int exitStatus = -1;  // the exit code, or 128 + signal number
  int signal = 0;       // the signal that ended the child; 0 when it exited
  std::string out;
  std::string err;
};

// A signal sent to the child once `when` returns true (asked every 10 ms while it runs).
struct SignalToSend {
  int number;
  std::function<bool()> when;
};

struct ProcessOptions {
  std::vector<std::string> args;           // args[0] is the program path
  std::map<std::string, std::string> env;  // the child's whole environment
  std::string workingDirectory;            // empty: the test's own
  std::chrono::seconds timeout{60};        // killed with SIGKILL after this
  std::vector<SignalToSend> signals{};     // sent in order, each once
  // The child's standard output is a pipe already closed at its reading end (a log reader
  // that went away): every write to it fails.
  bool closedStdout = false;
};

ProcessResult runProcess(const ProcessOptions& options);

// The path of the program `name` on this process's PATH; empty when it is not installed. For
// tests that use a host tool (systemd-analyze, lintian, promtool, dpkg-deb) only where it is.
std::string programOnPath(const std::string& name);

// The whole content of the file at `path`, byte for byte; empty when it cannot be read.
std::string readFile(const std::string& path);

// A fresh, empty directory under the system's temporary directory, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to `name` inside the directory with `mode` (by default readable and
  // writable by the owner alone, as a file of settings or keys should be) and returns the
  // file's path.
  std::string write(const std::string& name, const std::string& content,
                    std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_write) const;

 private:
  std::string path_;
};

}  // namespace seatrelay::testing

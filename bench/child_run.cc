// The child processes of the whole-run benchmark. Everything a forked child needs (argument
// and environment arrays, paths) is made before fork(), so that between fork() and execve() it
// only calls async-signal-safe functions: the benchmark has the sandbox's threads running.
#include "child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string_view>
#include <vector>

extern char** environ;

namespace seatrelay::bench {
namespace {

constexpr std::string_view kLaunchFlag = "--launch";
constexpr int kExecFailedStatus = 127;
constexpr int kSignalStatusBase = 128;
constexpr std::size_t kMaxPathBytes = 4096;

using Seconds = std::chrono::duration<double>;

Seconds seconds(const timeval& t) {
  return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

int statusOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : kSignalStatusBase + WTERMSIG(waitStatus);
}

// Waits for `pid`, retrying on EINTR; false when there is no such child.
bool waitFor(pid_t pid, int& status, rusage& usage) {
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::string makeTempPath(const char* pattern, bool directory) {
  std::string path = (std::filesystem::temp_directory_path() / pattern).string();
  if (directory) return mkdtemp(path.data()) == nullptr ? std::string() : path;
  const int fd = mkstemp(path.data());
  if (fd < 0) return {};
  close(fd);
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string selfPath() {
  std::array<char, kMaxPathBytes> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::optional<int> launcherMain(int argc, char** argv) {
  if (argc < 4 || argv[1] != kLaunchFlag) return std::nullopt;
  std::signal(SIGPIPE, SIG_DFL);
  char** const childArgv = argv + 3;  // the program, its arguments and argv's closing null
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[3], childArgv, environ);
    // The launcher has one thread, so its child may still use stdio.
    std::fprintf(stderr, "run_bench: cannot execute %s: %s\n", argv[3], std::strerror(errno));
    _exit(kExecFailedStatus);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || !waitFor(pid, status, usage)) return 1;
  const Seconds wall = std::chrono::steady_clock::now() - start;
  std::ofstream result(argv[2], std::ios::trunc);
  result << statusOf(status) << ' ' << wall.count() << ' '
         << (seconds(usage.ru_utime) + seconds(usage.ru_stime)).count() << ' ' << usage.ru_maxrss
         << '\n';
  return result.flush() ? 0 : 1;
}

ChildResult runChild(const std::string& program,
                     const std::map<std::string, std::string>& environment,
                     std::chrono::seconds timeout, const std::vector<std::string>& arguments) {
  ChildResult result;
  std::string launcher = selfPath();
  const std::string workDir = makeTempPath("seatrelay-bench-XXXXXX", true);
  const std::string outputPath = makeTempPath("seatrelay-bench-out-XXXXXX", false);
  std::string resultPath = makeTempPath("seatrelay-bench-result-XXXXXX", false);
  if (launcher.empty() || workDir.empty() || outputPath.empty() || resultPath.empty()) {
    return result;
  }

  std::vector<std::string> envText;
  for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string flag(kLaunchFlag);
  // The launcher runs in the temporary directory.
  std::string programCopy = std::filesystem::absolute(program).string();
  std::vector<std::string> argumentCopies = arguments;
  std::vector<char*> argv = {launcher.data(), flag.data(), resultPath.data(), programCopy.data()};
  for (std::string& argument : argumentCopies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int outFd = open(outputPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);

  const pid_t pid = outFd < 0 ? -1 : fork();
  if (pid == 0) {
    // A group of its own, so that a timeout kills the launcher and the program together.
    setpgid(0, 0);
    if (chdir(workDir.c_str()) != 0 || dup2(outFd, STDOUT_FILENO) < 0 ||
        dup2(outFd, STDERR_FILENO) < 0) {
      _exit(kExecFailedStatus);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(kExecFailedStatus);
  }
  if (outFd >= 0) close(outFd);

  if (pid > 0) {
    setpgid(pid, pid);  // also here: whichever of the two runs first
    // wait4 blocks; a second thread waits for it so that a hung run can be killed.
    auto waited = std::async(std::launch::async, [pid] {
      int status = 0;
      rusage usage{};
      return waitFor(pid, status, usage) ? status : -1;
    });
    if (waited.wait_for(timeout) == std::future_status::timeout) kill(-pid, SIGKILL);
    if (waited.get() == 0) {
      std::istringstream line(readFile(resultPath));
      int status = -1;
      double wall = 0;
      double cpu = 0;
      long peak = 0;
      if (line >> status >> wall >> cpu >> peak) {
        result = {status, Seconds(wall), Seconds(cpu), peak, {}};
      }
    }
  }
  result.output = readFile(outputPath);
  std::error_code ignored;
  std::filesystem::remove(outputPath, ignored);
  std::filesystem::remove(resultPath, ignored);
  std::filesystem::remove_all(workDir, ignored);
  return result;
}

}  // namespace seatrelay::bench

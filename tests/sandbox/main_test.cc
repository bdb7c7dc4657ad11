// The seatrelay-sandbox program run as a child process, as the demo and the end-to-end tests
// run it: the start-up line, one request, and a clean stop on SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "support/subprocess.h"
#include "test_http_servers.h"

extern char** environ;

namespace seatrelay::sandbox {
namespace {

// Upper bound on the wait for the start-up line, so that a broken program fails the test
// instead of hanging it.
constexpr std::chrono::seconds kStartUpLimit{20};
constexpr const char* kURLPrefix = "SANDBOX_URL=";

// The program in a child process whose standard output is read through a pipe.
class Program {
 public:
  explicit Program(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), SEATRELAY_SANDBOX_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = out[0];
  }

  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) close(stdout_);
  }

  // The first line of standard output, without its newline; empty at end of output or when
  // none comes within the limit.
  std::string firstLine() {
    std::string line;
    const auto limit = std::chrono::steady_clock::now() + kStartUpLimit;
    while (std::chrono::steady_clock::now() < limit) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      if (read(stdout_, &c, 1) != 1 || c == '\n') break;
      line.push_back(c);
    }
    return line;
  }

  // The lines of standard output up to and including the first that starts with `prefix`.
  std::vector<std::string> linesThrough(std::string_view prefix) {
    std::vector<std::string> lines;
    do {
      lines.push_back(firstLine());
    } while (!lines.back().empty() && !lines.back().starts_with(prefix));
    return lines;
  }

  // Sends `signal` and returns the exit status, or -1 when the program did not exit normally.
  int stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits for the program to end by itself.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
};

TEST(SandboxProgram, PrintsItsURLServesAndStopsOnSigterm) {
  Program program({"--scenario", std::string(SEATRELAY_SANDBOX_DIR) + "/scenarios/example.json"});
  ASSERT_TRUE(program.started());
  const std::string line = program.firstLine();
  ASSERT_EQ(line.rfind(kURLPrefix, 0), 0u) << line;
  const std::string url = line.substr(std::string(kURLPrefix).size());
  EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u);

  httplib::Client client(url);
  const auto token = client.Post("/as/token.oauth2",
                                 "client_id=j0_hebsj_wqutq_iaofoi&client_secret=example-techdata-"
                                 "secret&grant_type=client_credentials",
                                 "application/x-www-form-urlencoded");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->status, 200);
  const auto stats = client.Get("/_sandbox/stats");
  ASSERT_TRUE(stats);
  EXPECT_EQ(json::parse(stats->body)->find("requests")->asInt(), 1);

  EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(SandboxProgram, ServesHttpsAndWritesTheCertificateFirst) {
  const std::string certificate =
      ::testing::TempDir() + "sandbox-program-cert-" + std::to_string(getpid()) + ".pem";
  std::remove(certificate.c_str());
  Program program({"--tls", "--cert-out", certificate});
  const std::string line = program.firstLine();
  ASSERT_EQ(line.rfind(std::string(kURLPrefix) + "https://127.0.0.1:", 0), 0u) << line;

  httplib::Client client(line.substr(std::string(kURLPrefix).size()));
  client.set_ca_cert_path(certificate);
  client.enable_server_certificate_verification(true);
  const auto stats = client.Get("/_sandbox/stats");
  ASSERT_TRUE(stats) << httplib::to_string(stats.error());
  EXPECT_EQ(stats->status, 200);
  EXPECT_EQ(program.stop(SIGTERM), 0);
  std::remove(certificate.c_str());
}

TEST(SandboxProgram, StopsOnSigintToo) {
  Program program({});
  ASSERT_EQ(program.firstLine().rfind(kURLPrefix, 0), 0u);
  EXPECT_EQ(program.stop(SIGINT), 0);
}

// For a person trying seatrelay by hand: a port of their choosing, and a settings file that
// points seatrelay at the sandbox and works as it is.
TEST(SandboxProgram, ListensOnTheChosenPortAndPrintsSettingsThatWork) {
  const std::string port = std::to_string(closedPort());

  Program program({"--port", port, "--print-env"});
  const std::vector<std::string> lines = program.linesThrough(kURLPrefix);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::string(kURLPrefix) + "http://127.0.0.1:" + port);

  seatrelay::testing::TempDir dir;
  std::string settings;
  for (const std::string& line : lines) settings += line + "\n";
  const std::string file = dir.write("sandbox.env", settings);
  const seatrelay::testing::ProcessResult check =
      seatrelay::testing::runProcess({.args = {SEATRELAY_BINARY, "--env-file", file, "--check"},
                                      .env = {},
                                      .workingDirectory = dir.path()});
  EXPECT_EQ(check.exitStatus, 0) << settings << check.out << check.err;
  EXPECT_NE(check.out.find("search index: OK"), std::string::npos) << check.out;
  EXPECT_EQ(program.stop(SIGTERM), 0);
}

TEST(SandboxProgram, HelpIsAnAnswerNotAnError) {
  const seatrelay::testing::ProcessResult help =
      seatrelay::testing::runProcess({.args = {SEATRELAY_SANDBOX_PROGRAM, "--help"},
                                      .env = {},
                                      .workingDirectory = ::testing::TempDir()});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_TRUE(help.out.starts_with("usage: seatrelay-sandbox")) << help.out;
  EXPECT_NE(help.out.find("--print-env"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST(SandboxProgram, RefusesBadArgumentsAndScenarios) {
  const std::vector<std::vector<std::string>> cases = {
      {"--port", "http"},
      {"--port", "65536"},
      {"--port"},
      {"--scenario"},
      {"--cert-out", "/tmp/x.pem"},
      {"--scenario", "/nonexistent/scenario.json"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    Program program(arguments);
    EXPECT_EQ(program.firstLine(), "");
    EXPECT_EQ(program.wait(), 2);
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

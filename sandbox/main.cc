// seatrelay-sandbox: runs the service sandbox as a program for the demo, the benchmarks, the
// tests that need it in another process and people trying seatrelay by hand. Prints one line
// "SANDBOX_URL=<base URL>" on standard output once it serves (after a settings file for
// seatrelay with --print-env), then runs until SIGINT or SIGTERM.
#include <pthread.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "scenario.h"
#include "server.h"
#include "settings_file.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

constexpr std::string_view kUsage =
    "usage: seatrelay-sandbox [--scenario FILE] [--port N] [--tls] [--cert-out FILE]\n"
    "                         [--print-env]\n"
    "       seatrelay-sandbox --help\n"
    "  --scenario FILE  serve the scenario in FILE (JSON; see sandbox/README.md)\n"
    "  --port N         listen on 127.0.0.1 port N (default 0: a free port the system chooses)\n"
    "  --tls            serve HTTPS with a fresh self-signed certificate\n"
    "  --cert-out FILE  write that certificate (PEM) to FILE before the URL line\n"
    "  --print-env      before the URL line, write a settings file for seatrelay pointing at\n"
    "                   this sandbox, with the scenario's credentials\n"
    "                   (seatrelay-sandbox --print-env > sandbox.env; seatrelay --env-file\n"
    "                   sandbox.env --check)\n"
    "  -h, --help       show this help and exit\n";

// The highest TCP port.
constexpr long kMaxPort = 65535;

struct Arguments {
  std::optional<std::string> scenario;
  bool tls = false;
  std::optional<std::string> certOut;
  int port = 0;
  bool printEnv = false;
  bool help = false;
};

std::optional<int> portOf(std::string_view text) {
  long port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || port < 0 ||
      port > kMaxPort) {
    return std::nullopt;
  }
  return static_cast<int>(port);
}

std::optional<Arguments> parseArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--scenario" && hasValue) {
      arguments.scenario = argv[++i];
    } else if (arg == "--cert-out" && hasValue) {
      arguments.certOut = argv[++i];
    } else if (arg == "--port" && hasValue) {
      const std::optional<int> port = portOf(argv[++i]);
      if (!port) return std::nullopt;
      arguments.port = *port;
    } else if (arg == "--tls") {
      arguments.tls = true;
    } else if (arg == "--print-env") {
      arguments.printEnv = true;
    } else if (arg == "-h" || arg == "--help") {
      arguments.help = true;
    } else {
      return std::nullopt;
    }
  }
  if (arguments.certOut && !arguments.tls) return std::nullopt;
  return arguments;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  using seatrelay::sandbox::Sandbox;
  using seatrelay::sandbox::Scenario;

  const auto arguments = parseArguments(argc, argv);
  if (!arguments) {
    std::cerr << kUsage;
    return kUsageStatus;
  }
  if (arguments->help) {
    std::cout << kUsage;
    return 0;
  }
  Scenario scenario;
  if (arguments->scenario) {
    auto loaded = seatrelay::sandbox::loadScenarioFile(*arguments->scenario);
    if (!loaded) {
      std::cerr << "seatrelay-sandbox: " << loaded.error() << '\n';
      return kUsageStatus;
    }
    scenario = std::move(loaded).value();
  }

  // The server's threads inherit this mask, so the signals reach only the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  Sandbox sandbox(std::move(scenario), arguments->tls);
  if (auto started = sandbox.start(arguments->port); !started) {
    std::cerr << "seatrelay-sandbox: " << started.error() << '\n';
    return kFailureStatus;
  }
  if (arguments->certOut && !writeFile(*arguments->certOut, sandbox.certificatePem())) {
    std::cerr << "seatrelay-sandbox: cannot write " << *arguments->certOut << '\n';
    return kFailureStatus;
  }
  if (arguments->printEnv) {
    std::cout << seatrelay::sandbox::settingsFile(sandbox.scenario(), sandbox.baseURL(),
                                                  arguments->certOut.value_or(""));
  }
  // Last, and a valid settings line too: a settings file written with --print-env is whole once
  // it holds this line.
  std::cout << "SANDBOX_URL=" << sandbox.baseURL() << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  sandbox.stop();
  return 0;
}

// seatrelay-sandbox: runs the service sandbox as a program for the demo, the benchmarks and
// the tests that need it in another process. Prints one line "SANDBOX_URL=<base URL>" on
// standard output once it serves, then runs until SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "scenario.h"
#include "server.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr int kFailureStatus = 1;

constexpr std::string_view kUsage =
    "usage: seatrelay-sandbox [--scenario FILE] [--tls] [--cert-out FILE]\n"
    "  --scenario FILE  serve the scenario in FILE (JSON; see sandbox/README.md)\n"
    "  --tls            serve HTTPS with a fresh self-signed certificate\n"
    "  --cert-out FILE  write that certificate (PEM) to FILE before the URL line\n";

struct Arguments {
  std::optional<std::string> scenario;
  bool tls = false;
  std::optional<std::string> certOut;
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--scenario" && hasValue) {
      arguments.scenario = argv[++i];
    } else if (arg == "--cert-out" && hasValue) {
      arguments.certOut = argv[++i];
    } else if (arg == "--tls") {
      arguments.tls = true;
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
  if (auto started = sandbox.start(); !started) {
    std::cerr << "seatrelay-sandbox: " << started.error() << '\n';
    return kFailureStatus;
  }
  if (arguments->certOut && !writeFile(*arguments->certOut, sandbox.certificatePem())) {
    std::cerr << "seatrelay-sandbox: cannot write " << *arguments->certOut << '\n';
    return kFailureStatus;
  }
  std::cout << "SANDBOX_URL=" << sandbox.baseURL() << std::endl;

  int received = 0;
  sigwait(&stopSignals, &received);
  sandbox.stop();
  return 0;
}

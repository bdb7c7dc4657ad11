// A fixture for tests of the system's remote calls: an in-process service sandbox, settings
// that point at it, the run's HTTP client, a pinned clock, and the console and standard-error
// lines the code under test wrote (time stamps cut off).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/http_client.h"
#include "platform/log.h"
#include "server.h"
#include "test_clock.h"

namespace seatrelay::testing {

// The configuration-error stop as the console shows it (time stamp cut off).
inline const std::string kHelpLine =
    "[FTAL] seatrelay | Les paramètres d'environnements ne sont pas définis. Vérifiez que votre "
    "fichier '.env' soit bien présent et correspond aux valeurs attendu du 'env.example'";

// The lines written to standard output and standard error, without their time stamps.
struct Output {
  std::vector<std::string> out;
  std::vector<std::string> err;
};

class ServiceTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Starts the sandbox and points the settings at it, with the scenario's credentials.
  void startSandbox(sandbox::Scenario scenario = {});

  // Runs `body` while capturing both outputs; returns true when it stopped the run.
  bool run(const std::function<void()>& body);

  sandbox::Sandbox& sandbox() { return *sandbox_; }
  std::vector<sandbox::LoggedRequest> requests() const;
  // The value of header `name` (any letter case) of a logged request; empty when absent.
  static std::string header(const sandbox::LoggedRequest& request, std::string_view name);

  platform::CurlHttpClient http_{std::chrono::seconds(10)};
  FixedClock clock_{"2024-03-01 10:00:00"};
  Output output_;

 private:
  std::unique_ptr<sandbox::Sandbox> sandbox_;
};

// A fault answering `status` with `body` to requests of `method` (empty: any) on `path`.
sandbox::Fault statusFault(std::string method, std::string path, int status, std::string body);
// A fault of another action on `path`, any method.
sandbox::Fault actionFault(std::string path, sandbox::FaultAction action);

// Splits captured text into lines without time stamps: "[INFO] 2024/03/01 10:00 x" gives
// "[INFO] x" and "2024/03/01 10:00:00 x" gives "x". A final newline ends the last line.
std::vector<std::string> linesWithoutTimes(const std::string& text);

}  // namespace seatrelay::testing

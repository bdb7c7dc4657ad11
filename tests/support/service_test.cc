// The service-test fixture: sandbox, settings and captured output.
#include "support/service_test.h"

#include <regex>

namespace seatrelay::testing {

void ServiceTest::TearDown() {
  config::mutableSettings() = config::Settings{};
  platform::console().setLevel(platform::LogLevel::Info);
}

void ServiceTest::startSandbox(sandbox::Scenario scenario) {
  sandbox_ = std::make_unique<sandbox::Sandbox>(std::move(scenario));
  auto port = sandbox_->start();
  ASSERT_TRUE(port.ok()) << port.error();
  const std::string base = sandbox_->baseURL();
  const sandbox::Scenario& s = sandbox_->scenario();
  config::Settings& settings = config::mutableSettings();
  settings = config::Settings{};
  settings.TechdataURL = base;
  settings.TechdataLoginURL = base + "/as/token.oauth2";
  settings.TechSecret = s.techdata.clientSecret;
  settings.TechSOIN = s.techdata.soin;
  settings.esURL = base;
  settings.esUser = s.search.user;
  settings.esPassword = s.search.password;
  settings.sfURL = base;
  settings.sfUser = s.salesforce.user;
  settings.sfPassword = s.salesforce.password;
  settings.sfSecurityToken = s.salesforce.securityToken;
  settings.teamsURL = base + "/teams/connector";
  settings.teamsWebhookKind = "connector";
  platform::console().setLevel(platform::LogLevel::Debug);
}

bool ServiceTest::run(const std::function<void()>& body) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  bool stopped = false;
  try {
    body();
  } catch (const platform::FatalStop&) {
    stopped = true;
  }
  output_.err = linesWithoutTimes(::testing::internal::GetCapturedStderr());
  output_.out = linesWithoutTimes(::testing::internal::GetCapturedStdout());
  return stopped;
}

std::vector<sandbox::LoggedRequest> ServiceTest::requests() const {
  return sandbox_->requests().entries();
}

std::string ServiceTest::header(const sandbox::LoggedRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return value;
    }
  }
  return "";
}

sandbox::Fault statusFault(std::string method, std::string path, int status, std::string body) {
  sandbox::Fault fault;
  fault.method = std::move(method);
  fault.path = std::move(path);
  fault.action = sandbox::FaultAction::Status;
  fault.status = status;
  fault.body = std::move(body);
  return fault;
}

sandbox::Fault actionFault(std::string path, sandbox::FaultAction action) {
  sandbox::Fault fault;
  fault.path = std::move(path);
  fault.action = action;
  return fault;
}

std::vector<std::string> linesWithoutTimes(const std::string& text) {
  static const std::regex consoleStamp(R"(^(\[[A-Z]{4}\]) \d{4}/\d{2}/\d{2} \d{2}:\d{2} )");
  static const std::regex diagnosticStamp(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    line = std::regex_replace(line, consoleStamp, "$1 ");
    lines.push_back(std::regex_replace(line, diagnosticStamp, ""));
    start = end + 1;
  }
  return lines;
}

}  // namespace seatrelay::testing

// The service-test fixture with Salesforce credentials that hold XML markup characters (a login
// only succeeds when the envelope escapes them), a signed-in session, and the exact targets the
// licence code sends to.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "salesforce/licences.h"
#include "support/service_test.h"

namespace seatrelay::testing {

inline constexpr std::string_view kSfUser = "jdoe&co@example.com";
inline constexpr std::string_view kSfPassword = "p&ss<w'rd\">";
inline constexpr std::string_view kSfToken = "T0k&n<";
inline constexpr std::string_view kSfClientID = "seatrelay<&>";
inline constexpr std::string_view kLicenceQueryTarget =
    "/services/data/v51.0/query?q=SELECT%20Name%2C%20Id%2C%20ExternalId__c%2C%20Compte__c"
    "%20FROM%20Licence_Microsoft_365__c";
inline constexpr std::string_view kSobjects =
    "/services/data/v51.0/sobjects/Licence_Microsoft_365__c/";

class SalesforceTest : public ServiceTest {
 protected:
  SalesforceTest() {
    scenario_.salesforce.user = std::string(kSfUser);
    scenario_.salesforce.password = std::string(kSfPassword);
    scenario_.salesforce.securityToken = std::string(kSfToken);
  }

  // Starts the sandbox with `scenario_` as the test left it.
  void start() { startSandbox(scenario_); }

  // A session for the sandbox, signed in; the request log is cleared after the login. The
  // login's own output is captured and dropped.
  salesforce::Session signedIn() {
    salesforce::Session session(http_, sandbox().baseURL(), std::string(kSfClientID), "51.0");
    platform::Expected<salesforce::api::SalesforceUser> user = platform::Error{"not run"};
    run([&] { user = session.login(kSfUser, kSfPassword, kSfToken); });
    EXPECT_TRUE(user) << user.error();
    sandbox().requests().clear();
    return session;
  }

  // Answers `method` requests on `path` (every path it begins when `prefix`) with `status`
  // and `body`.
  void failWith(std::string method, std::string path, bool prefix, int status, std::string body) {
    sandbox::Fault fault = statusFault(std::move(method), std::move(path), status, std::move(body));
    fault.prefix = prefix;
    sandbox().faults().add(std::move(fault));
  }

  // Whether any standard-error line holds `text`.
  bool diagnosed(std::string_view text) const {
    for (const std::string& line : output_.err) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Whether any line of either output holds `text` (for secrets that must never appear).
  bool shown(std::string_view text) const {
    for (const auto* lines : {&output_.out, &output_.err}) {
      for (const std::string& line : *lines) {
        if (line.find(text) != std::string::npos) return true;
      }
    }
    return false;
  }

  sandbox::Scenario scenario_;
};

}  // namespace seatrelay::testing

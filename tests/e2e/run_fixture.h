// End-to-end fixture: the real seatrelay program as a child process against an in-process
// service sandbox serving pages written in the test, with helpers to build those pages and to
// read what reached each service.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"
#include "server.h"
#include "support/service_test.h"
#include "support/subprocess.h"

namespace seatrelay::e2e {

// One subscription object of a page: the vendor and name, plus any extra members.
std::string subscriptionJson(const std::string& vendor, const std::string& name,
                             const std::string& extraMembers = "");

// An end-customer page: the envelope with `totalPages` (omitted when negative) and the rows.
std::string endCustomerPage(int totalPages,
                            const std::vector<std::pair<std::string, std::string>>& rows);

// A subscriptions page; each element is one object of "subscriptions" (key -> subscription).
std::string subscriptionPage(
    int totalRecords, int totalPages,
    const std::vector<std::vector<std::pair<std::string, std::string>>>& elements);

// A licence record held by Salesforce at the start of the run.
json::Object licence(const std::string& externalID, const std::string& account);

// The sObject address of the licence object, as the program sends its creates and updates.
inline const std::string kSobjects = "/services/data/v51.0/sobjects/Licence_Microsoft_365__c/";

// Member `name` of a JSON object read as text; the empty text when absent or not a text.
std::string textOf(const json::Value& value, const char* name);
std::string textOf(const json::Object& record, const char* name);

using seatrelay::testing::readFile;

// Whether `lines` holds `line` exactly.
bool contains(const std::vector<std::string>& lines, const std::string& line);

// How the program is run besides its settings: signals sent while it runs, and its standard
// output closed before it writes.
struct RunOptions {
  std::vector<testing::SignalToSend> signals{};
  bool closedStdout = false;
};

class RunTest : public ::testing::Test {
 protected:
  // Starts the sandbox with verbatim pages (no generated data), over HTTPS when `tls`.
  void start(std::vector<std::string> endCustomerPages,
             std::map<std::string, std::vector<std::string>> subscriptionPages,
             std::vector<json::Object> licences = {}, bool tls = false);

  // Starts the sandbox with `scenario` as it is.
  void startWith(sandbox::Scenario scenario);

  // Has the next start() hold the program's index template from the start, as --setup-index
  // leaves a cluster: for documents that dynamic mapping refuses (an expiry date, then "").
  void withIndexTemplate();

  // Runs the program against the sandbox; `extra` adds or replaces variables, `args` follow the
  // program name.
  testing::ProcessResult runProgram(const std::map<std::string, std::string>& extra = {},
                                    const std::vector<std::string>& args = {},
                                    RunOptions options = {});
  // The environment runProgram() gives the program: every setting pointing at the sandbox.
  std::map<std::string, std::string> environment(
      const std::map<std::string, std::string>& extra = {}) const;
  // The program's working directory (empty, unless a test writes to it).
  const std::string& workDir() const { return workDir_.path(); }

  // What the last run wrote, without time stamps.
  std::vector<std::string> out() const { return testing::linesWithoutTimes(result_.out); }
  std::vector<std::string> err() const { return testing::linesWithoutTimes(result_.err); }

  // "METHOD target" of every request the sandbox received, in order.
  std::vector<std::string> requestLines() const;
  // The stored document of `key`, parsed.
  json::Value document(const std::string& key) const;
  // The Salesforce record whose ExternalId__c is `key`; null when none.
  std::vector<json::Object> licencesFor(const std::string& key) const;

  sandbox::Sandbox& sandbox() { return *sandbox_; }

  testing::ProcessResult result_;
  sandbox::Scenario scenario_;

 private:
  std::unique_ptr<sandbox::Sandbox> sandbox_;
  testing::TempDir workDir_;
  testing::TempDir trustDir_;
};

}  // namespace seatrelay::e2e

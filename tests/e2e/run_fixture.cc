// The end-to-end fixture: pages, the sandbox and the program.
#include "e2e/run_fixture.h"

#include <algorithm>

#include "searchindex/index_template.h"

namespace seatrelay::e2e {

std::string subscriptionJson(const std::string& vendor, const std::string& name,
                             const std::string& extraMembers) {
  std::string out = "{\"vendorName\":";
  json::appendString(out, vendor);
  out += ",\"name\":";
  json::appendString(out, name);
  out += ",\"quantity\":3,\"unitPrice\":12.5,\"company\":\"Acme\"";
  if (!extraMembers.empty()) out += "," + extraMembers;
  return out + "}";
}

std::string endCustomerPage(int totalPages,
                            const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string out =
      R"({"Result":"Success","BodyText":{"totalRecords":")" + std::to_string(rows.size()) + "\"";
  if (totalPages >= 0) out += ",\"totalPages\":" + std::to_string(totalPages);
  out += ",\"endCustomersDetails\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += ",";
    out += "{\"endCustomerId\":";
    json::appendString(out, rows[i].first);
    out += ",\"companyName\":";
    json::appendString(out, rows[i].second);
    out += "}";
  }
  return out + "]},\"Key\":0}";
}

std::string subscriptionPage(
    int totalRecords, int totalPages,
    const std::vector<std::vector<std::pair<std::string, std::string>>>& elements) {
  std::string out = R"({"Result":"Success","BodyText":{"totalRecords":)" +
                    std::to_string(totalRecords) + ",\"totalPages\":" + std::to_string(totalPages) +
                    ",\"subscriptions\":[";
  for (std::size_t e = 0; e < elements.size(); ++e) {
    if (e > 0) out += ",";
    out += "{";
    for (std::size_t i = 0; i < elements[e].size(); ++i) {
      if (i > 0) out += ",";
      json::appendString(out, elements[e][i].first);
      out += ":" + elements[e][i].second;
    }
    out += "}";
  }
  return out + "]},\"Key\":0}";
}

json::Object licence(const std::string& externalID, const std::string& account) {
  return json::Object{{"ExternalId__c", externalID}, {"Compte__c", account}};
}

std::string textOf(const json::Value& value, const char* name) {
  const json::Value* member = value.find(name);
  return member ? member->text() : "";
}

std::string textOf(const json::Object& record, const char* name) {
  return textOf(json::Value(record), name);
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void RunTest::start(std::vector<std::string> endCustomerPages,
                    std::map<std::string, std::vector<std::string>> subscriptionPages,
                    std::vector<json::Object> licences, bool tls) {
  scenario_.techdata.generate.reset();
  scenario_.techdata.endCustomerPages = std::move(endCustomerPages);
  for (auto& [id, pages] : subscriptionPages) {
    scenario_.techdata.subscriptionPages[id] = std::move(pages);
  }
  scenario_.salesforce.records = std::move(licences);
  sandbox_ = std::make_unique<sandbox::Sandbox>(scenario_, tls);
  auto port = sandbox_->start();
  ASSERT_TRUE(port.ok()) << port.error();
  if (tls) trustDir_.write("sandbox.pem", sandbox_->certificatePem());
}

void RunTest::withIndexTemplate() {
  auto body = json::parse(searchindex::indexTemplate());
  ASSERT_TRUE(body.ok()) << body.error();
  scenario_.search.templates = {{std::string(searchindex::kIndexName), *body}};
}

void RunTest::startWith(sandbox::Scenario scenario) {
  scenario_ = std::move(scenario);
  sandbox_ = std::make_unique<sandbox::Sandbox>(scenario_);
  auto port = sandbox_->start();
  ASSERT_TRUE(port.ok()) << port.error();
}

testing::ProcessResult RunTest::runProgram(const std::map<std::string, std::string>& extra,
                                           const std::vector<std::string>& args,
                                           RunOptions options) {
  std::vector<std::string> argv = {SEATRELAY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  result_ = testing::runProcess({.args = argv,
                                 .env = environment(extra),
                                 .workingDirectory = workDir_.path(),
                                 .signals = std::move(options.signals),
                                 .closedStdout = options.closedStdout});
  return result_;
}

std::map<std::string, std::string> RunTest::environment(
    const std::map<std::string, std::string>& extra) const {
  const std::string base = sandbox_->baseURL();
  const sandbox::Scenario& s = sandbox_->scenario();
  std::map<std::string, std::string> env = {
      {"LOG_LEVEL", "debug"},
      {"TECHDATA_API_URL", base},
      {"TECHDATA_LOGIN_URL", base + "/as/token.oauth2"},
      {"TECHDATA_API_SECRET", s.techdata.clientSecret},
      {"TECHDATA_API_SOIN", s.techdata.soin},
      {"ELASTICSEARCH_URL", base},
      {"ELASTICSEARCH_TECHDATA_USER", s.search.user},
      {"ELASTICSEARCH_TECHDATA_PASSWORD", s.search.password},
      {"SALESFORCE_URL", base},
      {"SALESFORCE_CLIENT_ID", "e2e-client"},
      {"SALESFORCE_USER", s.salesforce.user},
      {"SALESFORCE_PWD", s.salesforce.password},
      {"SALESFORCE_SECURITY_TOKEN", s.salesforce.securityToken},
      {"TEAMS_URL", base + "/teams/connector"},
      {"TEAMS_WEBHOOK_KIND", "connector"},
      {"HTTP_TIMEOUT", "20"},
  };
  if (!sandbox_->certificatePem().empty()) env["SSL_CERT_FILE"] = trustDir_.path() + "/sandbox.pem";
  for (const auto& [key, value] : extra) env[key] = value;
  return env;
}

std::vector<std::string> RunTest::requestLines() const {
  std::vector<std::string> lines;
  for (const sandbox::LoggedRequest& r : sandbox_->requests().entries()) {
    lines.push_back(r.method + " " + r.target);
  }
  return lines;
}

json::Value RunTest::document(const std::string& key) const {
  const auto stored = sandbox_->documents().get(key);
  if (!stored) return json::Value();
  auto parsed = json::parse(stored->source);
  return parsed ? *parsed : json::Value();
}

std::vector<json::Object> RunTest::licencesFor(const std::string& key) const {
  std::vector<json::Object> found;
  for (json::Object& record : sandbox_->salesforce().records()) {
    const json::Value value(record);
    if (const json::Value* id = value.find("ExternalId__c"); id && id->text() == key) {
      found.push_back(std::move(record));
    }
  }
  return found;
}

}  // namespace seatrelay::e2e

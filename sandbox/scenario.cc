// The scenario file: one JSON object with a section per service and the faults.
#include "scenario.h"

#include <fstream>
#include <sstream>
#include <utility>

#include "scenario_fields.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::int64_t kMaxGenerated = 10'000'000;
constexpr std::int64_t kMaxToleranceSeconds = 365LL * 24 * 3600;
constexpr std::int64_t kMaxLatencyMs = 60'000;

// A verbatim page: a JSON string is sent byte for byte, any other value in compact form.
std::string pageBody(const json::Value& page) {
  if (const std::string* raw = page.asString()) return *raw;
  return json::write(page);
}

std::optional<std::string> readPages(const json::Value& value, const std::string& where,
                                     std::vector<std::string>& pages) {
  const json::Array* items = value.asArray();
  if (items == nullptr) return where + ": must be an array of pages";
  for (const json::Value& page : *items) pages.push_back(pageBody(page));
  return std::nullopt;
}

std::optional<std::string> readGeneration(const json::Value& value, Generation& out) {
  FieldReader fields(value, "techdata.generate");
  fields.integer("customers", out.customers, 0, kMaxGenerated);
  fields.integer("subscriptionsPerCustomer", out.subscriptionsPerCustomer, 0, kMaxGenerated);
  fields.number("microsoftShare", out.microsoftShare, 0.0, 1.0);
  fields.integer("customersPerPage", out.customersPerPage, 1, kMaxGenerated);
  fields.integer("subscriptionsPerPage", out.subscriptionsPerPage, 1, kMaxGenerated);
  return fields.finish();
}

std::optional<std::string> readTechdata(const json::Value& value, TechdataScenario& out) {
  FieldReader fields(value, "techdata");
  fields.text("clientId", out.clientID);
  fields.text("clientSecret", out.clientSecret);
  fields.text("accessToken", out.accessToken);
  fields.text("soin", out.soin);
  fields.integer("expiresIn", out.expiresIn, INT64_MIN, INT64_MAX);
  std::int64_t tolerance = out.timestampTolerance.count();
  fields.integer("timestampToleranceSeconds", tolerance, 0, kMaxToleranceSeconds);
  out.timestampTolerance = std::chrono::seconds(tolerance);

  const json::Value* customers = fields.member("endCustomerPages");
  const json::Value* subscriptions = fields.member("subscriptionPages");
  const json::Value* generate = fields.member("generate");
  if (generate != nullptr && (customers != nullptr || subscriptions != nullptr)) {
    fields.fail("generate cannot be combined with endCustomerPages or subscriptionPages");
  } else if (generate != nullptr) {
    if (!out.generate) out.generate.emplace();
    if (auto error = readGeneration(*generate, *out.generate)) return error;
  } else if (customers != nullptr || subscriptions != nullptr) {
    out.generate.reset();
    if (customers != nullptr) {
      if (auto error = readPages(*customers, "techdata.endCustomerPages", out.endCustomerPages)) {
        return error;
      }
    }
    if (subscriptions != nullptr) {
      const json::Object* byCustomer = subscriptions->asObject();
      if (byCustomer == nullptr) return "techdata.subscriptionPages: must be an object";
      for (const auto& [customer, pages] : *byCustomer) {
        std::vector<std::string>& bodies = out.subscriptionPages[customer];
        bodies.clear();
        if (auto error = readPages(pages, "techdata.subscriptionPages." + customer, bodies)) {
          return error;
        }
      }
    }
  }
  return fields.finish();
}

}  // namespace

platform::Expected<Scenario> parseScenario(std::string_view text) {
  auto document = json::parse(text);
  if (!document) return platform::Error{"scenario: not valid JSON: " + document.error()};
  Scenario scenario;
  FieldReader fields(*document, "scenario");
  std::optional<std::string> error;
  if (const json::Value* techdata = fields.member("techdata")) {
    error = readTechdata(*techdata, scenario.techdata);
  }
  if (const json::Value* search = fields.member("search"); search != nullptr && !error) {
    error = readSearchScenario(*search, scenario.search);
  }
  if (const json::Value* salesforce = fields.member("salesforce");
      salesforce != nullptr && !error) {
    error = readSalesforceScenario(*salesforce, scenario.salesforce);
  }
  if (const json::Value* teams = fields.member("teams"); teams != nullptr && !error) {
    error = readTeamsScenario(*teams, scenario.teams);
  }
  if (const json::Value* faults = fields.member("faults"); faults != nullptr && !error) {
    auto parsed = parseFaults(*faults);
    if (parsed) {
      scenario.faults = std::move(parsed).value();
    } else {
      error = parsed.error();
    }
  }
  std::int64_t limit = 0;
  fields.integer("requestLogLimit", limit, 0, INT64_MAX);
  scenario.requestLogLimit = static_cast<std::size_t>(limit);
  std::int64_t latency = 0;
  fields.integer("latencyMs", latency, 0, kMaxLatencyMs);
  scenario.latency = std::chrono::milliseconds(latency);
  if (!error) error = fields.finish();
  if (error) return platform::Error{*error};
  return scenario;
}

platform::Expected<Scenario> loadScenarioFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return platform::Error{"cannot read the scenario file " + path.string()};
  std::ostringstream text;
  text << in.rdbuf();
  auto scenario = parseScenario(text.str());
  if (!scenario) return platform::Error{path.string() + ": " + scenario.error()};
  return scenario;
}

}  // namespace seatrelay::sandbox

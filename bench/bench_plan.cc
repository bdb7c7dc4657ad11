// The benchmark's data sets: the same credentials in every run, the Tech Data pages generated
// from their index, and the licence records laid out for the keys the generation lists.
#include "bench_plan.h"

#include <utility>
#include <vector>

#include "generated_pages.h"
#include "searchindex/index_template.h"

namespace seatrelay::bench {
namespace {

// The Salesforce account every generated licence record points to.
constexpr std::string_view kAccountID = "001sb0000000042AAA";
// The org's daily API allocation in every bench run.
constexpr std::int64_t kBenchApiAllocation = 100'000'000;

json::Object licenceRecord(std::string key) {
  return json::Object{{"ExternalId__c", std::move(key)}, {"Compte__c", kAccountID}};
}

}  // namespace

Plan makePlan(const RunSize& size, const PlanShape& shape) {
  Plan plan;
  plan.shape = shape;
  sandbox::Scenario& scenario = plan.scenario;
  scenario.techdata.generate =
      sandbox::Generation{size.customers, size.subscriptionsPerCustomer, size.microsoftShare,
                          kCustomersPerPage, shape.subscriptionsPerPage};
  scenario.techdata.clientSecret = "bench-techdata-secret";
  scenario.techdata.soin = "BENCH-SOIN";
  scenario.search.password = "bench-search-password";
  scenario.salesforce.password = "bench-sf-password";
  scenario.salesforce.securityToken = "BENCHTOKEN";
  scenario.salesforce.batchSize = shape.queryBatchSize;
  scenario.requestLogLimit = 0;  // the counts by kind read every logged request
  // The cluster as --setup-index leaves it: the generated documents hold expiry dates and empty
  // ones, which the sandbox's dynamic mapping refuses as Elasticsearch does.
  if (auto indexTemplate = json::parse(searchindex::indexTemplate())) {
    scenario.search.templates = {{std::string(searchindex::kIndexName), *indexTemplate}};
  }
  // An org whose daily allocation the bench's hundreds of thousands of calls never spend.
  scenario.salesforce.apiMax = kBenchApiAllocation;
  std::vector<json::Object>& records = scenario.salesforce.records;
  for (std::int64_t c = 0; c < size.customers; ++c) {
    for (std::int64_t s = 0; s < size.subscriptionsPerCustomer; ++s) {
      ++plan.subscriptions;
      if (!sandbox::generatedIsMicrosoft(*scenario.techdata.generate, c, s)) continue;
      if (plan.microsoft++ % 2 != 0 && !shape.everyMicrosoftKey) continue;
      records.push_back(licenceRecord(sandbox::generatedSubscriptionKey(c, s)));
    }
  }
  plan.listedRecords = static_cast<std::int64_t>(records.size());
  // Keys of customers past the last one that Tech Data lists.
  for (std::int64_t n = 0; plan.listedRecords + n < shape.licenceRecordsInAll; ++n) {
    records.push_back(licenceRecord(sandbox::generatedSubscriptionKey(
        size.customers + n / size.subscriptionsPerCustomer, n % size.subscriptionsPerCustomer)));
  }
  plan.licenceRecords = static_cast<std::int64_t>(records.size());
  return plan;
}

std::map<std::string, std::string> programEnvironment(const sandbox::Scenario& scenario,
                                                      const std::string& url,
                                                      std::string_view syncMode) {
  return {
      {"PATH", "/usr/bin:/bin"},
      {"LOG_LEVEL", "info"},
      {"SYNC_MODE", std::string(syncMode)},
      {"TECHDATA_API_URL", url},
      {"TECHDATA_LOGIN_URL", url + "/as/token.oauth2"},
      {"TECHDATA_API_SECRET", scenario.techdata.clientSecret},
      {"TECHDATA_API_SOIN", scenario.techdata.soin},
      {"ELASTICSEARCH_URL", url},
      {"ELASTICSEARCH_TECHDATA_USER", scenario.search.user},
      {"ELASTICSEARCH_TECHDATA_PASSWORD", scenario.search.password},
      {"SALESFORCE_URL", url},
      {"SALESFORCE_CLIENT_ID", "bench"},
      {"SALESFORCE_USER", scenario.salesforce.user},
      {"SALESFORCE_PWD", scenario.salesforce.password},
      {"SALESFORCE_SECURITY_TOKEN", scenario.salesforce.securityToken},
      {"TEAMS_URL", url + "/teams/connector"},
      {"TEAMS_WEBHOOK_KIND", "connector"},
  };
}

}  // namespace seatrelay::bench

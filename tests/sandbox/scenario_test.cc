// Scenario files: defaults, generated and verbatim pages, refusals, and the shipped examples.
#include "scenario.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/json.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

const std::string kExample = std::string(SEATRELAY_SANDBOX_DIR) + "/scenarios/example.json";

TEST(ScenarioFile, AbsentMembersKeepTheDefaults) {
  const auto scenario = parseScenario(R"({"search":{"password":"pw"}})");
  ASSERT_TRUE(scenario.ok()) << scenario.error();
  EXPECT_EQ(scenario->search.password, "pw");
  EXPECT_EQ(scenario->search.user, "elastic");
  EXPECT_EQ(scenario->techdata.clientID, "j0_hebsj_wqutq_iaofoi");
  ASSERT_TRUE(scenario->techdata.generate.has_value());
  EXPECT_EQ(scenario->techdata.generate->customers, Generation{}.customers);
}

TEST(ScenarioFile, ReadsGenerationAndVerbatimPages) {
  const auto generated = parseScenario(
      R"({"techdata":{"generate":{"customers":100,"subscriptionsPerCustomer":20,
          "microsoftShare":0.4,"customersPerPage":50,"subscriptionsPerPage":25}},
          "requestLogLimit":10})");
  ASSERT_TRUE(generated.ok()) << generated.error();
  EXPECT_EQ(generated->techdata.generate->customers, 100);
  EXPECT_EQ(generated->techdata.generate->subscriptionsPerPage, 25);
  EXPECT_DOUBLE_EQ(generated->techdata.generate->microsoftShare, 0.4);
  EXPECT_EQ(generated->requestLogLimit, 10u);

  const auto verbatim = parseScenario(
      R"({"techdata":{"endCustomerPages":[{"Result":"Success","Key":1}, "raw <&> text"],
          "subscriptionPages":{"a/b":[{"x":5.0}]}}})");
  ASSERT_TRUE(verbatim.ok()) << verbatim.error();
  EXPECT_FALSE(verbatim->techdata.generate.has_value());
  EXPECT_EQ(verbatim->techdata.endCustomerPages,
            (std::vector<std::string>{R"({"Result":"Success","Key":1})", "raw <&> text"}));
  EXPECT_EQ(verbatim->techdata.subscriptionPages.at("a/b"),
            std::vector<std::string>{R"({"x":5.0})"});
}

TEST(ScenarioFile, RefusesWhatItCannotServe) {
  const char* cases[] = {
      "not json",
      "[]",
      R"({"techdata":{"secret":"typo"}})",
      R"({"techdata":{"clientSecret":5}})",
      R"({"techdata":{"generate":{"customers":-1}}})",
      R"({"techdata":{"generate":{"microsoftShare":1.5}}})",
      R"({"techdata":{"generate":{"customersPerPage":0}}})",
      R"({"techdata":{"generate":{},"endCustomerPages":[]}})",
      R"({"techdata":{"subscriptionPages":[]}})",
      R"({"search":{"index":"a/b"}})",
      R"({"search":{"apiKey":5}})",
      R"({"salesforce":{"oauth":{"clientID":"typo"}}})",
      R"({"faults":[{"path":"/x"}]})",
      R"({"requestLogLimit":-1})",
      R"({"slack":{}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto scenario = parseScenario(text);
    EXPECT_FALSE(scenario.ok());
  }
  EXPECT_FALSE(loadScenarioFile("/nonexistent/scenario.json").ok());
}

// The members of the real services' behaviours: their defaults and their refusals.
TEST(ScenarioFile, ReadsTheRealServicesMembersStrictly) {
  const auto defaults = parseScenario("{}");
  ASSERT_TRUE(defaults.ok()) << defaults.error();
  EXPECT_TRUE(defaults->search.enforceMapping) << "the sandbox maps as Elasticsearch does";
  EXPECT_EQ(defaults->search.rejectedShare, 0.0);
  EXPECT_TRUE(defaults->search.templates.empty());
  EXPECT_EQ(defaults->salesforce.apiUsed, 0);
  EXPECT_EQ(defaults->salesforce.apiMax, 100000);
  EXPECT_EQ(defaults->teams.audience, "https://service.flow.microsoft.com/");
  EXPECT_EQ(defaults->teams.expiresIn, 3599);
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"({"search":{"rejectedShare":1.5}})", "rejectedShare"},
      {R"({"search":{"templates":[]}})", "search.templates: must be an object"},
      {R"({"search":{"templates":{"t":{"index_patterns":["x"],"template":{"mappings":)"
       R"({"properties":{"a":{"type":"nope"}}}}}}}})",
       "search.templates.t: "},
      {R"({"salesforce":{"apiMax":-1}})", "apiMax"},
      {R"({"teams":{"tenantId":"a/b"}})", "tenantId must be a non-empty name"},
      {R"({"teams":{"secret":"x"}})", "unknown member \"secret\""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto scenario = parseScenario(c.text);
    ASSERT_FALSE(scenario.ok());
    EXPECT_NE(scenario.error().find(c.error), std::string::npos) << scenario.error();
  }
}

// The complete example of sandbox/README.md is a valid scenario.
TEST(ScenarioFile, ReadmeExampleIsValid) {
  std::ifstream in(std::string(SEATRELAY_SANDBOX_DIR) + "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  const std::string text = readme.str();
  const std::size_t begin = text.find("```json\n");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = text.find("```", begin + 8);
  const auto scenario = parseScenario(text.substr(begin + 8, end - begin - 8));
  ASSERT_TRUE(scenario.ok()) << scenario.error();
  EXPECT_EQ(scenario->techdata.endCustomerPages.size(), 2u);
  EXPECT_EQ(scenario->techdata.subscriptionPages.count("A/1002"), 1u);
  EXPECT_EQ(scenario->search.apiKey,
            "VnVhQ2ZHY0JDZGJrUW0tZTVhT3g6dWkybHAyYXhUTm1zeWFrdzl0dk5udw==");
  EXPECT_EQ(scenario->salesforce.oauth.clientID, "3MVG9example-client-id");
  EXPECT_EQ(scenario->salesforce.oauth.jwtAudience, "https://login.salesforce.com");
  EXPECT_EQ(scenario->search.rejectedShare, 0.1);
  ASSERT_EQ(scenario->search.templates.size(), 1u);
  EXPECT_EQ(scenario->search.templates[0].first, "techdata-subs");
  EXPECT_EQ(scenario->salesforce.apiUsed, 1200);
  EXPECT_EQ(scenario->salesforce.apiMax, 100000);
  EXPECT_EQ(scenario->teams.clientSecret, "example-teams-secret");
  ASSERT_EQ(scenario->faults.size(), 2u);
  EXPECT_EQ(scenario->faults[1].times, 2u);
  EXPECT_EQ(scenario->faults[1].retryAfter, "1");
}

// Walks the example scenario the way the program does: token, every end-customer page, every
// page of every customer's subscriptions.
TEST(ExampleScenario, ServesAConsistentDataSet) {
  auto scenario = loadScenarioFile(kExample);
  ASSERT_TRUE(scenario.ok()) << scenario.error();
  const TechdataScenario td = scenario->techdata;
  Sandbox sandbox(std::move(scenario).value());
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  client.set_url_encode(false);
  const auto headers = testing::signedHeaders(td.accessToken, td.soin, "1700000000");

  const auto token = client.Post("/as/token.oauth2",
                                 "client_id=" + td.clientID + "&client_secret=" + td.clientSecret +
                                     "&grant_type=client_credentials",
                                 "application/x-www-form-urlencoded");
  ASSERT_EQ(token->status, 200);

  auto bodyOf = [&](const std::string& path) {
    const auto result = client.Get(path, headers);
    EXPECT_EQ(result->status, 200) << path;
    auto page = json::parse(result->body);
    EXPECT_TRUE(page.ok()) << path;
    return page.ok() ? *page->find("BodyText") : json::Value();
  };
  std::set<std::string> companies;
  std::set<std::string> vendors;
  int subscriptions = 0;
  int withHistory = 0;
  std::int64_t totalPages = 1;
  for (std::int64_t p = 1; p <= totalPages; ++p) {
    const json::Value body = bodyOf("/endCustomer/details/" + std::to_string(p));
    totalPages = *body.find("totalPages")->asInt();
    for (const json::Value& customer : *body.find("endCustomersDetails")->asArray()) {
      companies.insert(customer.find("companyName")->text());
      std::int64_t subscriptionPages = 1;
      for (std::int64_t s = 1; s <= subscriptionPages; ++s) {
        const json::Value page =
            bodyOf("/order/subscriptions/endCustomerIds/" + customer.find("endCustomerId")->text() +
                   "/" + std::to_string(s));
        subscriptionPages = *page.find("totalPages")->asInt();
        for (const json::Value& element : *page.find("subscriptions")->asArray()) {
          for (const auto& [key, subscription] : *element.asObject()) {
            ++subscriptions;
            vendors.insert(subscription.find("vendorName")->text());
            const json::Value* history = subscription.find("subscriptionHistory");
            if (history != nullptr && !history->asArray()->empty()) ++withHistory;
          }
        }
      }
    }
  }
  EXPECT_GE(totalPages, 3);
  EXPECT_EQ(companies.size(), 5u);
  EXPECT_TRUE(companies.count("Boulangerie Élodie SARL"));
  EXPECT_EQ(subscriptions, 7);
  EXPECT_TRUE(vendors.count("Microsoft"));
  EXPECT_GE(vendors.size(), 3u);
  EXPECT_GE(withHistory, 1);
}

}  // namespace
}  // namespace seatrelay::sandbox

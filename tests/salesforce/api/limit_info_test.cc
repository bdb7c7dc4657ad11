// The org's daily API allocation: Sforce-Limit-Info read from every REST answer of the session
// (the sandbox sends it as Salesforce does), and a call refused with REQUEST_LIMIT_EXCEEDED
// stopping the run whatever the call.
#include "salesforce/api/limit_info.h"

#include <gtest/gtest.h>

#include "salesforce/api_allocation.h"
#include "salesforce/sandbox_fixture.h"

namespace seatrelay::salesforce::api {
namespace {

TEST(ParseLimitInfo, ReadsTheApiUsageEntry) {
  const struct {
    const char* value;
    std::optional<ApiUsage> usage;
  } cases[] = {
      {"api-usage=18/5000", ApiUsage{18, 5000}},
      {"api-usage=10018/100000; api-bursts=1/750", ApiUsage{10018, 100000}},
      {"per-app-api-usage=17/250(appName=sample-connected-app); api-usage=25/5000",
       ApiUsage{25, 5000}},
      {" api-usage=0/15000 ", ApiUsage{0, 15000}},
      {"api-usage=15001/15000", ApiUsage{15001, 15000}},
      {"api-usage=1/0", std::nullopt},
      {"api-usage=-1/5000", std::nullopt},
      {"api-usage=1", std::nullopt},
      {"api-usage=a/b", std::nullopt},
      {"api-bursts=1/750", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parseLimitInfo(c.value), c.usage);
  }
  EXPECT_EQ(usageText(ApiUsage{25, 5000}), "25/5000");
}

class ApiAllocationTest : public testing::SalesforceTest {
 protected:
  Expected<QueryBatch> query(SalesforceSession& session) {
    Expected<QueryBatch> batch = Error{"not run"};
    run([&] { batch = session.query("SELECT Id FROM Licence_Microsoft_365__c"); });
    return batch;
  }
};

TEST_F(ApiAllocationTest, TheSessionKeepsTheFirstAndTheLatestUsage) {
  scenario_.salesforce.apiUsed = 41;
  scenario_.salesforce.apiMax = 15000;
  start();
  SalesforceSession session = signedIn();
  EXPECT_FALSE(session.apiUsage()) << "the SOAP login reports no allocation";
  ASSERT_TRUE(query(session));
  EXPECT_EQ(session.firstApiUsage(), (ApiUsage{42, 15000}));
  ASSERT_TRUE(query(session));
  EXPECT_EQ(session.firstApiUsage(), (ApiUsage{42, 15000}));
  EXPECT_EQ(session.apiUsage(), (ApiUsage{43, 15000}));
}

TEST_F(ApiAllocationTest, ASpentAllocationStopsTheRunWhateverTheCall) {
  scenario_.salesforce.apiUsed = 14999;
  scenario_.salesforce.apiMax = 15000;
  start();
  SalesforceSession session = signedIn();
  ASSERT_TRUE(query(session));  // the last call of the allocation
  const bool stopped = run([&] {
    (void)session.update("Licence_Microsoft_365__c", "a0Xsb0000000001AAA", R"({"Quantit__c":3})");
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(output_.out, std::vector<std::string>{
                             "[FTAL] Salesforce refuses every call: the org's daily API allocation "
                             "is spent (API usage 15000/15000); the run stops, the allocation "
                             "counts the last 24 hours"});
  EXPECT_TRUE(
      diagnosed("salesforce: PATCH answered with status 403 (REQUEST_LIMIT_EXCEEDED: "
                "TotalRequests Limit exceeded.)"));
  // --check reports it and goes on.
  session.setStopOnSpentAllocation(false);
  Expected<QueryBatch> refused = query(session);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kAllocationSpent);
}

TEST_F(ApiAllocationTest, TheReserveIsReadFromTheFirstAnswer) {
  scenario_.salesforce.apiUsed = 13499;
  scenario_.salesforce.apiMax = 15000;
  start();
  SalesforceSession session = signedIn();
  EXPECT_FALSE(run([&] { stopBelowApiReserve(session, 50); })) << "no answer yet: no check";
  ASSERT_TRUE(query(session));  // 13500/15000: 1500 left, 10 %
  EXPECT_FALSE(run([&] { stopBelowApiReserve(session, 0); }));
  EXPECT_FALSE(run([&] { stopBelowApiReserve(session, 10); }));
  EXPECT_TRUE(run([&] { stopBelowApiReserve(session, 11); }));
  EXPECT_EQ(output_.out, std::vector<std::string>{
                             "[FTAL] Salesforce API usage 13500/15000 of the org's daily "
                             "allocation leaves 1500 calls, less than SALESFORCE_API_RESERVE=11 %: "
                             "the run stops before any write"});
}

TEST_F(ApiAllocationTest, AnOrgWithoutTheHeaderReportsNothing) {
  scenario_.salesforce.apiMax = 0;
  start();
  SalesforceSession session = signedIn();
  ASSERT_TRUE(query(session));
  EXPECT_FALSE(session.apiUsage());
  EXPECT_FALSE(run([&] { stopBelowApiReserve(session, 100); }));
}

}  // namespace
}  // namespace seatrelay::salesforce::api

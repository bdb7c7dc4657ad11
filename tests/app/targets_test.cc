// The targets built from the settings where the real services decide: the JWT audience of the
// org's login server, Salesforce's API reserve, _bulk resends, the Teams token.
#include "app/targets.h"

#include <gtest/gtest.h>

#include "salesforce/login_hosts.h"

namespace seatrelay::app {
namespace {

TEST(DefaultJwtAudience, IsTheLoginServerOfTheOrgsKind) {
  const struct {
    const char* url;
    const char* audience;
  } cases[] = {
      {"https://login.salesforce.com", "https://login.salesforce.com"},
      {"https://test.salesforce.com", "https://test.salesforce.com"},
      {"https://TEST.Salesforce.com:443/", "https://test.salesforce.com"},
      {"https://acme--uat.sandbox.my.salesforce.com", "https://test.salesforce.com"},
      {"https://ACME--UAT.SANDBOX.MY.SALESFORCE.COM/services", "https://test.salesforce.com"},
      {"https://acme.my.salesforce.com", "https://login.salesforce.com"},
      {"https://sandbox.my.salesforce.com", "https://login.salesforce.com"},
      {"https://acme.my.salesforce.com.sandbox.example", "https://login.salesforce.com"},
      {"http://127.0.0.1:4321", "https://login.salesforce.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(salesforce::defaultJwtAudience(c.url), c.audience);
  }
}

TEST(IsGenericLoginServer, NamesLoginAndTestOnly) {
  EXPECT_TRUE(salesforce::isGenericLoginServer("https://login.salesforce.com"));
  EXPECT_TRUE(salesforce::isGenericLoginServer("https://Test.Salesforce.com/"));
  EXPECT_TRUE(salesforce::isGenericLoginServer("https://login.salesforce.com:443"));
  EXPECT_FALSE(salesforce::isGenericLoginServer("https://acme.my.salesforce.com"));
  EXPECT_FALSE(salesforce::isGenericLoginServer("https://acme--uat.sandbox.my.salesforce.com"));
  EXPECT_FALSE(salesforce::isGenericLoginServer("https://login.salesforce.com.example"));
}

TEST(SalesforceTargetFrom, TakesTheAudienceSettingOverTheDefault) {
  config::Settings s;
  s.sfURL = "https://acme--uat.sandbox.my.salesforce.com";
  s.sfApiReserve = 15;
  salesforce::SalesforceTarget target = salesforceTargetFrom(s);
  EXPECT_EQ(target.jwtAudience, "https://test.salesforce.com");
  EXPECT_EQ(target.apiReserve, 15);
  s.sfJwtAudience = "https://acme.my.site.com/partners";
  EXPECT_EQ(salesforceTargetFrom(s).jwtAudience, "https://acme.my.site.com/partners");
}

TEST(IndexTargetFrom, ResendsRefusedItemsAsOftenAsRequestsAreRetried) {
  config::Settings s;
  EXPECT_EQ(indexTargetFrom(s).itemResends, 0);
  s.httpRetries = 3;
  EXPECT_EQ(indexTargetFrom(s).itemResends, 3);
}

TEST(TeamsTargetFrom, CarriesATokenOnlyWithEntra) {
  config::Settings s;
  EXPECT_EQ(teamsTargetFrom(s).entraToken, nullptr);
  s.teamsAuth = "entra";
  s.teamsTenantID = "contoso.onmicrosoft.com";
  s.teamsClientID = "app";
  s.teamsClientSecret = "secret";
  EXPECT_NE(teamsTargetFrom(s).entraToken, nullptr);
}

}  // namespace
}  // namespace seatrelay::app

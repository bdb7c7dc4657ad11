// The Entra ID token of an authenticated Workflows trigger, against the sandbox's token
// endpoint and trigger: the client credentials form, the token kept and renewed a minute
// before its expiry, the identity platform's refusals, and the trigger's answers to a summary
// with and without the token.
#include "notifs/entra_token.h"

#include <gtest/gtest.h>

#include "notifs/report.h"
#include "support/service_test.h"

namespace seatrelay::notifs {
namespace {

using namespace std::chrono_literals;

class EntraTokenTest : public testing::ServiceTest {
 protected:
  EntraCredentials credentials(std::string audience = std::string(kFlowAudience)) {
    const sandbox::TeamsScenario& teams = sandbox().scenario().teams;
    return {.tokenURL = sandbox().baseURL() + "/" + teams.tenantID + "/oauth2/v2.0/token",
            .clientID = teams.clientID,
            .clientSecret = teams.clientSecret,
            .scope = flowScope(audience)};
  }

  std::size_t tokenRequests() const {
    std::size_t n = 0;
    for (const auto& r : requests()) n += r.target.ends_with("/oauth2/v2.0/token");
    return n;
  }

  // Posts a summary card to the authenticated trigger; true when accepted.
  bool post(std::string_view authorization) {
    Report report;
    report.AppName = "seatrelay";
    bool accepted = false;
    run([&] {
      accepted = report.SendTeamsReport(http_, sandbox().baseURL() + "/teams/workflow-tenant",
                                        WebhookKind::Workflow, authorization);
    });
    return accepted;
  }

  void advance(std::chrono::seconds by) {
    clock_.set(platform::Instant{.wall = start_ + by, .steady = std::nullopt});
  }

  const std::chrono::system_clock::time_point start_ = clock_.now().wall;
};

TEST(EntraTokenAddress, IsTheTenantsEndpointAndTheScopeTheAudiencesDefault) {
  EXPECT_EQ(entraTokenURL("contoso.onmicrosoft.com"),
            "https://login.microsoftonline.com/contoso.onmicrosoft.com/oauth2/v2.0/token");
  EXPECT_EQ(flowScope(kFlowAudience), "https://service.flow.microsoft.com//.default");
  EXPECT_EQ(flowScope("https://high.service.flow.microsoft.us/"),
            "https://high.service.flow.microsoft.us//.default");
}

TEST_F(EntraTokenTest, GetsTheTokenOnceAndRenewsItAMinuteBeforeItsExpiry) {
  startSandbox();  // expires_in 3599
  EntraToken token(credentials(), clock_);
  platform::Expected<std::string> authorization = token.authorization(http_);
  ASSERT_TRUE(authorization) << authorization.error();
  EXPECT_EQ(*authorization, "Bearer sandbox-entra-token-1");
  const auto logged = requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "POST");
  EXPECT_EQ(header(logged[0], "Content-Type"), "application/x-www-form-urlencoded");
  const sandbox::TeamsScenario& teams = sandbox().scenario().teams;
  EXPECT_EQ(logged[0].body, "client_id=" + teams.clientID + "&client_secret=" + teams.clientSecret +
                                "&grant_type=client_credentials&scope=https%3A%2F%2Fservice.flow."
                                "microsoft.com%2F%2F.default");
  advance(3538s);
  EXPECT_EQ(*token.authorization(http_), "Bearer sandbox-entra-token-1");
  EXPECT_EQ(tokenRequests(), 1u);
  advance(3539s);
  EXPECT_EQ(*token.authorization(http_), "Bearer sandbox-entra-token-2");
  EXPECT_EQ(tokenRequests(), 2u);
}

TEST_F(EntraTokenTest, TheTriggerTakesTheSummaryOnlyWithATokenForTheFlowService) {
  startSandbox();
  EXPECT_FALSE(post(""));
  EXPECT_NE(output_.err.back().find("DirectApiAuthorizationRequired"), std::string::npos);

  EntraToken token(credentials(), clock_);
  EXPECT_TRUE(post(*token.authorization(http_)));
  ASSERT_EQ(sandbox().teamsMessages().size(), 1u);
  EXPECT_EQ(sandbox().teamsMessages()[0].path, "/teams/workflow-tenant");

  // Without the double slash the token's audience lacks the flow service's final "/".
  EntraToken single(credentials("https://service.flow.microsoft.com"), clock_);
  EXPECT_FALSE(post(*single.authorization(http_)));
  EXPECT_NE(output_.err.back().find("MisMatchingOAuthClaims"), std::string::npos);

  // A token expired at the trigger is refused as well.
  sandbox().teams().expireTokens();
  EXPECT_FALSE(post(*token.authorization(http_)));
}

TEST_F(EntraTokenTest, ARefusalNamesTheStatusAndTheIdentityPlatformsReasonButNoSecret) {
  startSandbox();
  EntraCredentials wrong = credentials();
  wrong.clientSecret = "not-the-secret";
  platform::Expected<std::string> refused = EntraToken(wrong, clock_).authorization(http_);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("the Entra ID token request to " + sandbox().baseURL() +
                                          " was answered with status 401 (invalid_client: "
                                          "AADSTS7000215: Invalid client secret provided."))
      << refused.error();
  EXPECT_EQ(refused.error().find("not-the-secret"), std::string::npos);

  EntraCredentials otherTenant = credentials();
  otherTenant.tokenURL = sandbox().baseURL() + "/other-tenant/oauth2/v2.0/token";
  refused = EntraToken(otherTenant, clock_).authorization(http_);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("status 400 (invalid_request: AADSTS90002: Tenant "
                                 "'other-tenant' not found."),
            std::string::npos)
      << refused.error();

  EntraCredentials noDefault = credentials();
  noDefault.scope = "https://service.flow.microsoft.com/";
  refused = EntraToken(noDefault, clock_).authorization(http_);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("(invalid_scope: AADSTS1002012:"), std::string::npos);
}

}  // namespace
}  // namespace seatrelay::notifs

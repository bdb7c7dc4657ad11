// The Tech Data client against the sandbox: token form, signed headers, URL forms, statuses.
#include "techdata/client.h"

#include <gtest/gtest.h>

#include "app/targets.h"

#include "platform/encoding.h"
#include "support/service_test.h"

namespace seatrelay::techdata {
namespace {

using sandbox::FaultAction;

TEST(TechdataRequestURL, FollowsThePathForms) {
  struct Case {
    const char* path;
    const char* endCustomerID;
    std::int64_t page;
    const char* url;
  };
  const Case cases[] = {
      {"products", "", 3, "https://td.test/catalog/products/3"},
      {"endCustomer", "", 1, "https://td.test/endCustomer/details/1"},
      {"subscriptions", "", 2, "https://td.test/order/subscriptions/2"},
      {"endCustomerDetails", "12/34", 9, "https://td.test/endCustomer/12%2F34"},
      {"endCustomerDetails", "..", 9, "https://td.test/endCustomer/%2E%2E"},
      {"Products", "", 3, "https://td.test/Products/3"},
      {"endcustomer", "", 3, "https://td.test/endcustomer/3"},
      {"order/subscriptions/endCustomerIds/12%2F34", "", 1,
       "https://td.test/order/subscriptions/endCustomerIds/12%2F34/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(techdataRequestURL("https://td.test", c.path, c.endCustomerID, c.page), c.url);
  }
  EXPECT_EQ(techdataRequestURL("https://td.test/", "endCustomer", "", 1),
            "https://td.test//endCustomer/details/1");
}

class TechdataClientTest : public testing::ServiceTest {
 protected:
  // The target the settings describe, with another client secret.
  static TechdataTarget targetWithSecret(std::string secret) {
    TechdataTarget target = app::techdataTargetFrom(config::settings());
    target.secret = std::move(secret);
    return target;
  }
};

TEST_F(TechdataClientTest, TokenRequestSendsTheSortedFormAndReturnsTheToken) {
  sandbox::Scenario scenario;
  scenario.techdata.clientSecret = "a+b/c= d";
  startSandbox(scenario);
  std::string token;
  EXPECT_FALSE(run([&] { token = getTechdataToken(http_, targetWithSecret("a+b/c= d")); }));
  EXPECT_EQ(token, "sandbox-access-token");
  EXPECT_TRUE(output_.out.empty());
  const auto logged = requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "POST");
  EXPECT_EQ(logged[0].target, "/as/token.oauth2");
  const std::string form =
      "client_id=j0_hebsj_wqutq_iaofoi&client_secret=a%2Bb%2Fc%3D+d&grant_type=client_credentials";
  EXPECT_EQ(logged[0].body, form);
  EXPECT_EQ(header(logged[0], "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(header(logged[0], "Content-Length"), std::to_string(form.size()));
}

TEST_F(TechdataClientTest, RefusedTokenStopsWithTheHelpLine) {
  startSandbox();
  EXPECT_TRUE(run([&] { getTechdataToken(http_, targetWithSecret("wrong")); }));
  const std::string url = config::settings().TechdataLoginURL;
  EXPECT_EQ(output_.out,
            (std::vector<std::string>{
                "[ERRO] Pendant la requete POST vers '" + url + "' code de retour HTTP : 401", "",
                "[ERRO] {\"error\":\"invalid_client\"}",
                "[ERRO] Tech Data refused the token request (POST /as/token.oauth2 at " +
                    platform::addressForMessage(url) +
                    ") with status 401: invalid_client; check TECHDATA_API_SECRET and "
                    "TECHDATA_LOGIN_URL",
                testing::kHelpLine, ""}));
}

TEST_F(TechdataClientTest, UndecodableTokenAnswerIsAnErrorLineOnly) {
  startSandbox();
  sandbox().faults().add(testing::statusFault("POST", "/as/token.oauth2", 200,
                                              R"({"access_token":"tok","expires_in":"3600"})"));
  std::string token;
  EXPECT_FALSE(
      run([&] { token = getTechdataToken(http_, targetWithSecret("sandbox-client-secret")); }));
  EXPECT_EQ(token, "tok");
  ASSERT_EQ(output_.out.size(), 1u);
  EXPECT_TRUE(output_.out[0].starts_with("[ERRO] ")) << output_.out[0];
  EXPECT_NE(output_.out[0].find("expires_in"), std::string::npos) << output_.out[0];
}

TEST_F(TechdataClientTest, SignedGetCarriesTheFiveHeaders) {
  startSandbox();
  const std::string base = config::settings().TechdataURL;
  std::string body;
  EXPECT_FALSE(run([&] {
    body = requestTechdata(http_, clock_, base, "endCustomer", "sandbox-access-token",
                           "sandbox-soin", "", 1);
  }));
  EXPECT_NE(body.find("\"BodyText\""), std::string::npos);
  const auto logged = requests();
  ASSERT_EQ(logged.size(), 1u);
  const std::string timestamp = std::to_string(platform::unixSeconds(clock_.now()));
  EXPECT_EQ(logged[0].target, "/endCustomer/details/1");
  EXPECT_EQ(header(logged[0], "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(header(logged[0], "Authorization"), "Bearer sandbox-access-token");
  EXPECT_EQ(header(logged[0], "Soin"), "sandbox-soin");
  EXPECT_EQ(header(logged[0], "Timestamp"), timestamp);
  EXPECT_EQ(header(logged[0], "Signature"),
            platform::base64Encode("sandbox-access-token:sandbox-soin:" + timestamp));
  std::vector<std::string> names;
  for (const auto& [name, value] : logged[0].headers) names.push_back(name);
  EXPECT_NE(std::find(names.begin(), names.end(), "Soin"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Timestamp"), names.end());
}

TEST_F(TechdataClientTest, OnlyTwoHundredsCountAsSuccess) {
  startSandbox();
  const std::string base = config::settings().TechdataURL;
  for (int status : {200, 201, 204, 299, 300, 304, 401, 500}) {
    SCOPED_TRACE(status);
    sandbox().faults().set({testing::statusFault("", "/endCustomer/details/1", status,
                                                 status == 204 || status == 304 ? "" : "answer")});
    std::string body;
    const bool stopped = run([&] {
      body = requestTechdata(http_, clock_, base, "endCustomer", "sandbox-access-token",
                             "sandbox-soin", "", 1);
    });
    const bool success = status >= 200 && status <= 299;
    EXPECT_EQ(stopped, !success);
    if (success) {
      EXPECT_TRUE(output_.out.empty());
    } else if (status >= 300 && status <= 399) {
      // A redirect is not followed, and says so: its body is no answer of the service.
      EXPECT_EQ(output_.out, std::vector<std::string>{"[FTAL] GET " + base + ": answered " +
                                                      std::to_string(status) +
                                                      " without a Location; redirects are not "
                                                      "followed"});
    } else {
      // The cause first, then the answer as the fatal line; an empty answer would say nothing,
      // so the cause is the fatal line then.
      const std::string expectedBody = status == 304 ? "" : "answer";
      const std::string cause = refusalCause("a page request", "GET",
                                             base + "/endCustomer/details/1", status, expectedBody);
      std::vector<std::string> expected = {
          "[ERRO] Erreur pour la requete GET vers '" + base +
              "/endCustomer/details/1' code de retour HTTP : " + std::to_string(status),
          ""};
      if (expectedBody.empty()) {
        expected.push_back("[FTAL] " + cause);
      } else {
        expected.push_back("[ERRO] " + cause);
        expected.push_back("[FTAL] " + expectedBody);
      }
      EXPECT_EQ(output_.out, expected);
    }
  }
}

TEST_F(TechdataClientTest, TransportFailureIsFatalAndNamesOnlySchemeAndHost) {
  startSandbox();
  const std::string base = config::settings().TechdataURL;
  sandbox().faults().add(testing::actionFault("/endCustomer/details/1", FaultAction::Drop));
  EXPECT_TRUE(run([&] {
    requestTechdata(http_, clock_, base, "endCustomer", "sandbox-access-token", "sandbox-soin", "",
                    1);
  }));
  ASSERT_EQ(output_.out.size(), 1u);
  EXPECT_TRUE(output_.out[0].starts_with("[FTAL] GET " + base + ":")) << output_.out[0];
  EXPECT_EQ(output_.out[0].find("endCustomer"), std::string::npos);
  EXPECT_EQ(output_.out[0].find("sandbox-access-token"), std::string::npos);
}

}  // namespace
}  // namespace seatrelay::techdata

// The fake Tech Data: token endpoint, signature check, verbatim and generated pages.
#include "techdata_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "generated_pages.h"
#include "platform/json.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

using testing::SandboxTest;
using testing::signedHeaders;

constexpr const char* kFormType = "application/x-www-form-urlencoded";

json::Value parseBody(const httplib::Result& result) {
  auto value = json::parse(result->body);
  EXPECT_TRUE(value.ok()) << result->body;
  return value.ok() ? *value : json::Value();
}

class TokenTest : public SandboxTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.techdata.clientSecret = "s3cr+t/=";
    scenario.techdata.accessToken = "tok-123";
    start(std::move(scenario));
  }
};

TEST_F(TokenTest, GrantsTheTokenForTheExpectedSecret) {
  const auto result = client()->Post(
      "/as/token.oauth2",
      "client_id=j0_hebsj_wqutq_iaofoi&client_secret=s3cr%2Bt%2F%3D&grant_type=client_credentials",
      kFormType);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, R"({"access_token":"tok-123","token_type":"Bearer","expires_in":3599})");
}

TEST_F(TokenTest, RefusesWrongCredentialsAndMalformedRequests) {
  struct Case {
    const char* name;
    std::string body;
    const char* type;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"wrong secret",
       "client_id=j0_hebsj_wqutq_iaofoi&client_secret=nope&grant_type=client_credentials",
       kFormType, 401, "invalid_client"},
      {"secret sent unescaped, + read as a blank",
       "client_id=j0_hebsj_wqutq_iaofoi&client_secret=s3cr+t/=&grant_type=client_credentials",
       kFormType, 401, "invalid_client"},
      {"wrong client id",
       "client_id=other&client_secret=s3cr%2Bt%2F%3D&grant_type=client_credentials", kFormType, 401,
       "invalid_client"},
      {"other grant",
       "client_id=j0_hebsj_wqutq_iaofoi&client_secret=s3cr%2Bt%2F%3D&grant_type=password",
       kFormType, 400, "unsupported_grant_type"},
      {"missing secret", "client_id=j0_hebsj_wqutq_iaofoi&grant_type=client_credentials", kFormType,
       400, "invalid_request"},
      {"json body", R"({"client_secret":"s3cr+t/="})", "application/json", 400, "invalid_request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = client()->Post("/as/token.oauth2", c.body, c.type);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(parseBody(result).find("error")->text(), c.error);
  }
}

class SignedRequestTest : public SandboxTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(SignedRequestTest, AcceptsOnlyAnExactSignatureOverTokenSoinAndTimestamp) {
  const TechdataScenario& td = sandbox_->scenario().techdata;
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  httplib::Headers lowerCaseNames;
  for (const auto& [name, value] : goodHeaders()) {
    std::string lower = name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    lowerCaseNames.emplace(lower, value);
  }
  auto withSignature = [&](std::string signature) {
    httplib::Headers headers = goodHeaders();
    headers.erase("Signature");
    headers.emplace("Signature", std::move(signature));
    return headers;
  };
  auto without = [&](const char* name) {
    httplib::Headers headers = goodHeaders();
    headers.erase(name);
    return headers;
  };
  std::string unpadded = testing::base64(td.accessToken + ":" + td.soin + ":1700000000");
  ASSERT_EQ(unpadded.back(), '=');
  unpadded.pop_back();
  httplib::Headers twice = goodHeaders();
  twice.emplace("Soin", td.soin);
  const Case cases[] = {
      {"good", goodHeaders(), 200},
      {"header names in any case", lowerCaseNames, 200},
      {"wrong token", signedHeaders("other", td.soin, "1700000000"), 401},
      {"wrong SOIN", signedHeaders(td.accessToken, "other", "1700000000"), 401},
      {"signature of another timestamp",
       withSignature(testing::base64(td.accessToken + ":" + td.soin + ":1700000001")), 401},
      {"signature without padding", withSignature(unpadded), 401},
      {"any well-formed timestamp when no tolerance is set",
       signedHeaders(td.accessToken, td.soin, "1700000000000"), 200},
      {"timestamp with leading zero", signedHeaders(td.accessToken, td.soin, "01700000000"), 401},
      {"timestamp not a number", signedHeaders(td.accessToken, td.soin, "now"), 401},
      {"no signature", without("Signature"), 401},
      {"no timestamp", without("Timestamp"), 401},
      {"SOIN sent twice", twice, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = client()->Get("/endCustomer/details/1", c.headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
  }
}

TEST(TimestampTolerance, RefusesATimestampFarFromNowWhenSet) {
  Scenario scenario;
  scenario.techdata.timestampTolerance = std::chrono::seconds(300);
  Sandbox sandbox(scenario);
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const auto now = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
  const TechdataScenario& td = scenario.techdata;
  EXPECT_EQ(
      client.Get("/endCustomer/details/1", signedHeaders(td.accessToken, td.soin, now))->status,
      200);
  EXPECT_EQ(
      client.Get("/endCustomer/details/1", signedHeaders(td.accessToken, td.soin, "1700000000"))
          ->status,
      401);
}

// A token is refused once its expires_in has passed since it was granted, and a new grant
// makes it good again; an answer without expires_in (expiresIn 0) gives a token that never
// expires.
TEST(TokenExpiry, RefusesTheTokenOnceItsExpiresInHasPassed) {
  Scenario scenario;
  scenario.techdata.expiresIn = 1;
  Sandbox sandbox(scenario);
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const TechdataScenario& td = scenario.techdata;
  const std::string form = "client_id=j0_hebsj_wqutq_iaofoi&client_secret=" + td.clientSecret +
                           "&grant_type=client_credentials";
  const auto granted = client.Post("/as/token.oauth2", form, kFormType);
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->body,
            R"({"access_token":"sandbox-access-token","token_type":"Bearer","expires_in":1})");
  const httplib::Headers headers = signedHeaders(td.accessToken, td.soin, "1700000000");
  EXPECT_EQ(client.Get("/endCustomer/details/1", headers)->status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const auto expired = client.Get("/endCustomer/details/1", headers);
  EXPECT_EQ(expired->status, 401);
  EXPECT_EQ(expired->body, R"({"Result":"Failure","ErrorMessage":"expired bearer token"})");
  ASSERT_EQ(client.Post("/as/token.oauth2", form, kFormType)->status, 200);
  EXPECT_EQ(client.Get("/endCustomer/details/1", headers)->status, 200);

  sandbox.techdata().expireTokens();
  EXPECT_EQ(client.Get("/endCustomer/details/1", headers)->status, 401);
}

TEST(TokenExpiry, WithoutExpiresInTheAnswerSaysNothingAndTheTokenLasts) {
  Scenario scenario;
  scenario.techdata.expiresIn = 0;
  Sandbox sandbox(scenario);
  ASSERT_TRUE(sandbox.start().ok());
  httplib::Client client(sandbox.baseURL());
  const auto granted =
      client.Post("/as/token.oauth2",
                  "client_id=j0_hebsj_wqutq_iaofoi&client_secret=sandbox-client-secret&grant_"
                  "type=client_credentials",
                  kFormType);
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->body, R"({"access_token":"sandbox-access-token","token_type":"Bearer"})");
}

class GeneratedPagesTest : public SandboxTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.techdata.generate = Generation{.customers = 5,
                                            .subscriptionsPerCustomer = 7,
                                            .microsoftShare = 0.5,
                                            .customersPerPage = 2,
                                            .subscriptionsPerPage = 3};
    start(std::move(scenario));
  }

  json::Value page(const std::string& path) {
    const auto result = client()->Get(path, goodHeaders());
    EXPECT_TRUE(result);
    if (!result) return {};
    EXPECT_EQ(result->status, 200) << path;
    return parseBody(result);
  }
};

TEST_F(GeneratedPagesTest, PagesThroughEveryCustomerOnce) {
  std::vector<std::string> ids;
  for (int p = 1; p <= 3; ++p) {
    const json::Value answer = page("/endCustomer/details/" + std::to_string(p));
    EXPECT_EQ(answer.find("Result")->text(), "Success");
    const json::Value* body = answer.find("BodyText");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->find("totalRecords")->text(), "5");  // a text on this page kind
    EXPECT_EQ(body->find("totalPages")->asInt(), 3);
    EXPECT_EQ(body->find("page")->asInt(), p);
    for (const json::Value& customer : *body->find("endCustomersDetails")->asArray()) {
      ids.push_back(customer.find("endCustomerId")->text());
      EXPECT_FALSE(customer.find("companyName")->text().empty());
    }
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"5000001", "5000002", "5000003", "5000004", "5000005"}));
  EXPECT_EQ(client()->Get("/endCustomer/details/4", goodHeaders())->status, 404);
  EXPECT_EQ(client()->Get("/endCustomer/details/0", goodHeaders())->status, 404);
}

TEST_F(GeneratedPagesTest, SubscriptionPagesHoldEachSubscriptionUnderItsKey) {
  std::vector<std::string> keys;
  int microsoft = 0;
  for (int p = 1; p <= 3; ++p) {
    const json::Value answer =
        page("/order/subscriptions/endCustomerIds/5000002/" + std::to_string(p));
    const json::Value* body = answer.find("BodyText");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->find("totalRecords")->asInt(), 7);  // a number on this page kind
    EXPECT_EQ(body->find("totalPages")->asInt(), 3);
    for (const json::Value& element : *body->find("subscriptions")->asArray()) {
      for (const auto& [key, subscription] : *element.asObject()) {
        keys.push_back(key);
        const std::string vendor = subscription.find("vendorName")->text();
        if (vendor == "Microsoft") {
          ++microsoft;
          const json::Value* extra = subscription.find("additionalData");
          EXPECT_EQ(extra->find("nceExpirationDate")->text().size(),
                    std::string("2025-06-30T00:00:00+0000").size());
          EXPECT_TRUE(extra->find("nceCommitmentTerm")->asInt().has_value());
        }
        EXPECT_TRUE(subscription.find("quantity")->asInt().has_value());
        EXPECT_TRUE(subscription.find("unitPrice")->asDouble().has_value());
      }
    }
  }
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys.front(), generatedSubscriptionKey(1, 0));
  EXPECT_EQ(keys.back(), generatedSubscriptionKey(1, 6));
  EXPECT_GT(microsoft, 0);
  EXPECT_LT(microsoft, 7);
  EXPECT_EQ(client()->Get("/order/subscriptions/endCustomerIds/5000099/1", goodHeaders())->status,
            404);
}

TEST(GeneratedMix, SpreadsTheMicrosoftShareEvenly) {
  const Generation generation{
      .customers = 10, .subscriptionsPerCustomer = 10, .microsoftShare = 0.3};
  int microsoft = 0;
  for (int c = 0; c < 10; ++c) {
    for (int s = 0; s < 10; ++s) microsoft += generatedIsMicrosoft(generation, c, s) ? 1 : 0;
  }
  EXPECT_EQ(microsoft, 30);
  const Generation none{.microsoftShare = 0};
  const Generation all{.microsoftShare = 1};
  EXPECT_FALSE(generatedIsMicrosoft(none, 0, 1));
  EXPECT_TRUE(generatedIsMicrosoft(all, 0, 0));
}

class VerbatimPagesTest : public SandboxTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.techdata.generate.reset();
    scenario.techdata.endCustomerPages = {R"({"Result":"Success","BodyText":{"totalPages":2}})",
                                          "not json at all"};
    scenario.techdata.subscriptionPages["a/b c"] = {R"({"page":1})", R"({"page":2})"};
    start(std::move(scenario));
  }
};

TEST_F(VerbatimPagesTest, ServesTheScenarioPagesByteForByte) {
  struct Case {
    const char* path;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"/endCustomer/details/1", 200, R"({"Result":"Success","BodyText":{"totalPages":2}})"},
      {"/endCustomer/details/2", 200, "not json at all"},
      {"/order/subscriptions/endCustomerIds/a%2Fb%20c/2", 200, R"({"page":2})"},
      {"/order/subscriptions/endCustomerIds/unknown/1", 200, emptySubscriptionPage()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = client()->Get(c.path, goodHeaders());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body, c.body);
  }
  for (const char* missing :
       {"/endCustomer/details/3", "/order/subscriptions/endCustomerIds/a%2Fb%20c/3",
        "/order/subscriptions/endCustomerIds/unknown/2",
        "/order/subscriptions/endCustomerIds/a/b%20c/1"}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(client()->Get(missing, goodHeaders())->status, 404);
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

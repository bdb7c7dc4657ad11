// The fake Salesforce's OAuth 2.0 token endpoint over HTTP: both grants answered in
// Salesforce's form, each refusal with Salesforce's error, the scenario's connected app, and
// the REST session following the latest token that any sign-in handed out.
#include "salesforce_oauth.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/json.h"
#include "rsa_keys.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kFormType = "application/x-www-form-urlencoded";
constexpr const char* kTokenPath = "/services/oauth2/token";
constexpr const char* kJwtGrant = "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer";
constexpr const char* kRs256 = R"({"alg":"RS256"})";
constexpr const char* kQuery =
    "/services/data/v51.0/query?q=SELECT%20Id%20FROM%20Licence_Microsoft_365__c";

const RsaKeyPair& appKeys() { return testing::testRsaKeys(0); }
const RsaKeyPair& strangerKeys() { return testing::testRsaKeys(1); }

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string credentialsBody(const std::string& id, const std::string& secret) {
  return "grant_type=client_credentials&client_id=" + id + "&client_secret=" + secret;
}

std::string jwtBody(const std::string& assertion) {
  return std::string("grant_type=") + kJwtGrant + "&assertion=" + assertion;
}

// An assertion with these claims, `exp` being seconds from now.
std::string assertion(const std::string& iss, const std::string& sub, const std::string& aud,
                      std::int64_t expFromNow, const RsaKeyPair& signer = appKeys()) {
  const json::Object claims{
      {"iss", iss}, {"sub", sub}, {"aud", aud}, {"exp", json::Value(nowSeconds() + expFromNow)}};
  return testing::signedJwt(kRs256, json::write(claims), signer.privateKeyPem);
}

class SalesforceOAuthTest : public testing::SandboxTest {
 protected:
  void SetUp() override {
    Scenario scenario;
    scenario.salesforce.oauth.jwtPublicKey = appKeys().publicKeyPem;
    start(std::move(scenario));
  }

  const SalesforceScenario& salesforce() const { return sandbox_->scenario().salesforce; }

  // An assertion that the sandbox accepts: its client, its user, the login server it names
  // as audience (https://login.salesforce.com by default), two minutes.
  std::string goodAssertion() const {
    return assertion(salesforce().oauth.clientID, salesforce().user, salesforce().oauth.jwtAudience,
                     120);
  }
  std::string goodCredentials() const {
    return credentialsBody(salesforce().oauth.clientID, salesforce().oauth.clientSecret);
  }

  httplib::Result token(const std::string& body, const char* type = kFormType) const {
    return client()->Post(kTokenPath, body, type);
  }

  // The access token granted for `body`; empty when refused.
  std::string grant(const std::string& body) const {
    const auto answer = token(body);
    EXPECT_TRUE(answer && answer->status == 200) << (answer ? answer->body : "no answer");
    if (!answer || answer->status != 200) return "";
    return json::parse(answer->body)->find("access_token")->text();
  }

  // The status of a REST query sent with `bearer`.
  int queryStatus(const std::string& bearer) const {
    const auto answer = client()->Get(kQuery, {{"Authorization", "Bearer " + bearer}});
    return answer ? answer->status : 0;
  }
};

TEST_F(SalesforceOAuthTest, GrantsBothFlowsWithSalesforcesAnswer) {
  const struct {
    const char* name;
    std::string body;
  } grants[] = {{"client credentials", goodCredentials()},
                {"JWT bearer", jwtBody(goodAssertion())}};
  const std::string id = sandbox_->baseURL() + "/id/00Dsb0000000001/005sb0000000001AAA";
  int granted = 0;
  for (const auto& g : grants) {
    SCOPED_TRACE(g.name);
    const std::int64_t before = nowSeconds() * 1000;
    const auto answer = token(g.body);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200) << answer->body;
    const auto body = json::parse(answer->body);
    ASSERT_TRUE(body.ok()) << answer->body;
    std::vector<std::string> names;
    for (const auto& member : *body->asObject()) names.push_back(member.first);
    EXPECT_EQ(names, (std::vector<std::string>{"access_token", "signature", "scope", "instance_url",
                                               "id", "token_type", "issued_at"}));
    const std::string accessToken = body->find("access_token")->text();
    EXPECT_EQ(accessToken, salesforce().sessionID + "-" + std::to_string(++granted));
    EXPECT_EQ(sandbox_->salesforce().latestToken(), accessToken);
    EXPECT_EQ(body->find("scope")->text(), "api");
    EXPECT_EQ(body->find("instance_url")->text(), sandbox_->baseURL());
    EXPECT_EQ(body->find("id")->text(), id);
    EXPECT_EQ(body->find("token_type")->text(), "Bearer");
    const std::string issued = body->find("issued_at")->text();
    ASSERT_FALSE(issued.empty());
    EXPECT_GE(std::stoll(issued), before);
    EXPECT_LE(std::stoll(issued), (nowSeconds() + 1) * 1000);

    // The signature a client may check: HMAC-SHA256 of id and issued_at under the secret.
    const std::string secret = salesforce().oauth.clientSecret;
    const std::string signedText = id + issued;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(), mac,
         &length);
    EXPECT_EQ(body->find("signature")->text(),
              testing::base64(std::string(reinterpret_cast<const char*>(mac), length)));
  }
}

TEST_F(SalesforceOAuthTest, RefusesAsSalesforceDoes) {
  const SalesforceOAuthScenario& app = salesforce().oauth;
  const std::string& user = salesforce().user;
  const std::string aud = app.jwtAudience;
  const std::string claims = json::write(json::Object{
      {"iss", app.clientID}, {"sub", user}, {"aud", aud}, {"exp", nowSeconds() + 120}});
  const std::string good = goodAssertion();
  const std::string unpadded = good.substr(0, good.rfind('.'));  // header.claims
  const struct {
    const char* name;
    std::string body;
    const char* type;
    const char* error;
    const char* description;
  } cases[] = {
      {"wrong secret", credentialsBody(app.clientID, "nope"), kFormType, "invalid_client",
       "invalid client credentials"},
      {"wrong client id", credentialsBody("3MVG9other", app.clientSecret), kFormType,
       "invalid_client_id", "client identifier invalid"},
      {"no secret", "grant_type=client_credentials&client_id=" + app.clientID, kFormType,
       "invalid_client", "invalid client credentials"},
      {"client id twice", goodCredentials() + "&client_id=" + app.clientID, kFormType,
       "invalid_client_id", "client identifier invalid"},
      {"password grant", "grant_type=password&username=u&password=p", kFormType,
       "unsupported_grant_type", "grant type not supported"},
      {"no grant type", "client_id=" + app.clientID, kFormType, "unsupported_grant_type",
       "grant type not supported"},
      {"JSON body", R"({"grant_type":"client_credentials"})", "application/json",
       "unsupported_grant_type", "grant type not supported"},
      {"signed with another key", jwtBody(assertion(app.clientID, user, aud, 120, strangerKeys())),
       kFormType, "invalid_grant", "invalid assertion"},
      {"wrong audience", jwtBody(assertion(app.clientID, user, "https://test.salesforce.com", 120)),
       kFormType, "invalid_grant", "audience is invalid"},
      {"the My Domain address as audience",
       jwtBody(assertion(app.clientID, user, sandbox_->baseURL(), 120)), kFormType, "invalid_grant",
       "audience is invalid"},
      {"wrong issuer", jwtBody(assertion("3MVG9other", user, aud, 120)), kFormType,
       "invalid_client_id", "client identifier invalid"},
      {"wrong subject", jwtBody(assertion(app.clientID, "other@seatrelay.example", aud, 120)),
       kFormType, "invalid_grant", "user hasn't approved this consumer"},
      {"expired", jwtBody(assertion(app.clientID, user, aud, -600)), kFormType, "invalid_grant",
       "expired authorization code"},
      {"expiry an hour ahead", jwtBody(assertion(app.clientID, user, aud, 3600)), kFormType,
       "invalid_grant", "invalid assertion"},
      {"exp as a string",
       jwtBody(testing::signedJwt(
           kRs256,
           json::write(json::Object{{"iss", app.clientID},
                                    {"sub", user},
                                    {"aud", aud},
                                    {"exp", std::to_string(nowSeconds() + 120)}}),
           appKeys().privateKeyPem)),
       kFormType, "invalid_grant", "invalid assertion"},
      {"alg HS256",
       jwtBody(testing::signedJwt(R"({"alg":"HS256"})", claims, appKeys().privateKeyPem)),
       kFormType, "invalid_grant", "invalid assertion"},
      {"alg none",
       jwtBody(testing::base64url(R"({"alg":"none"})") + "." + testing::base64url(claims) + "."),
       kFormType, "invalid_grant", "invalid assertion"},
      {"two parts", jwtBody(unpadded), kFormType, "invalid_grant", "invalid assertion"},
      {"four parts", jwtBody(good + ".x"), kFormType, "invalid_grant", "invalid assertion"},
      {"padded signature", jwtBody(good + "%3D"), kFormType, "invalid_grant", "invalid assertion"},
      {"no assertion", std::string("grant_type=") + kJwtGrant, kFormType, "invalid_grant",
       "invalid assertion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = token(c.body, c.type);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(answer->body, std::string(R"({"error":")") + c.error + R"(","error_description":")" +
                                c.description + R"("})");
  }
  // No refusal handed out a token: the session of the start still holds.
  EXPECT_EQ(sandbox_->salesforce().latestToken(), salesforce().sessionID);
  EXPECT_EQ(queryStatus(salesforce().sessionID), 200);
}

// Salesforce's generic login servers refuse the client credentials grant: it needs the org's My
// Domain address. The JWT bearer grant is accepted there.
TEST_F(SalesforceOAuthTest, TheLoginServersRefuseTheClientCredentialsGrant) {
  for (const char* host :
       {"login.salesforce.com", "test.salesforce.com", "LOGIN.Salesforce.com:443"}) {
    SCOPED_TRACE(host);
    const auto answer = client()->Post(kTokenPath, {{"Host", host}}, goodCredentials(), kFormType);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(
        answer->body,
        R"({"error":"invalid_grant","error_description":"request not supported on this domain"})");
  }
  const auto jwt = client()->Post(kTokenPath, {{"Host", "login.salesforce.com"}},
                                  jwtBody(goodAssertion()), kFormType);
  ASSERT_TRUE(jwt);
  EXPECT_EQ(jwt->status, 200) << jwt->body;
  const auto myDomain = client()->Post(kTokenPath, {{"Host", "acme.my.salesforce.com"}},
                                       goodCredentials(), kFormType);
  ASSERT_TRUE(myDomain);
  EXPECT_EQ(myDomain->status, 200) << myDomain->body;
}

TEST_F(SalesforceOAuthTest, RestAcceptsOnlyTheLatestTokenOfAnySignIn) {
  const std::string first = grant(goodCredentials());
  EXPECT_EQ(queryStatus(first), 200);
  EXPECT_EQ(queryStatus(salesforce().sessionID), 401);

  const std::string second = grant(jwtBody(goodAssertion()));
  EXPECT_NE(second, first);
  EXPECT_EQ(queryStatus(second), 200);
  EXPECT_EQ(queryStatus(first), 401);

  // A SOAP login hands out the scenario's session id again, and the OAuth token goes.
  const std::string login =
      R"(<?xml version="1.0"?><env:Envelope xmlns:env="http://schemas.xmlsoap.org/soap/envelope/">)"
      R"(<env:Body><n1:login xmlns:n1="urn:partner.soap.sforce.com"><n1:username>)" +
      salesforce().user + "</n1:username><n1:password>" + salesforce().password +
      salesforce().securityToken + "</n1:password></n1:login></env:Body></env:Envelope>";
  const auto soap = client()->Post("/services/Soap/u/51.0", login, "text/xml");
  ASSERT_TRUE(soap);
  ASSERT_EQ(soap->status, 200) << soap->body;
  EXPECT_EQ(queryStatus(salesforce().sessionID), 200);
  EXPECT_EQ(queryStatus(second), 401);
}

TEST_F(SalesforceOAuthTest, EndedSessionHoldsUntilTheNextGrant) {
  const std::string before = grant(goodCredentials());
  sandbox_->salesforce().endSessions();
  EXPECT_EQ(queryStatus(before), 401);
  const auto refused = client()->Get(kQuery, {{"Authorization", "Bearer " + before}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body,
            R"([{"message":"Session expired or invalid","errorCode":"INVALID_SESSION_ID"}])");

  const std::string after = grant(jwtBody(goodAssertion()));
  EXPECT_EQ(queryStatus(after), 200);
  EXPECT_EQ(queryStatus(before), 401);
}

// The scenario names the connected app: without a public key no assertion is accepted, and a
// set audience replaces the base URL.
TEST(SalesforceOAuthScenario, SetsTheKeyAndTheAudience) {
  // The status and the "error" of the answer to an assertion for `aud`.
  const auto send = [](Sandbox& sandbox, const std::string& aud) -> std::string {
    const SalesforceScenario& sf = sandbox.scenario().salesforce;
    const auto answer =
        httplib::Client(sandbox.baseURL())
            .Post(kTokenPath, jwtBody(assertion(sf.oauth.clientID, sf.user, aud, 60)), kFormType);
    if (!answer) return "no answer";
    const auto body = json::parse(answer->body);
    const json::Value* error = body.ok() ? body->find("error") : nullptr;
    return std::to_string(answer->status) + (error == nullptr ? "" : " " + error->text());
  };
  Sandbox keyless;
  ASSERT_TRUE(keyless.start().ok());
  EXPECT_EQ(send(keyless, keyless.baseURL()), "400 invalid_grant");

  Scenario scenario;
  scenario.salesforce.oauth.jwtPublicKey = appKeys().publicKeyPem;
  scenario.salesforce.oauth.jwtAudience = "https://test.salesforce.com";
  Sandbox audienced(std::move(scenario));
  ASSERT_TRUE(audienced.start().ok());
  EXPECT_EQ(send(audienced, audienced.baseURL()), "400 invalid_grant");
  EXPECT_EQ(send(audienced, "https://test.salesforce.com"), "200");
}

TEST(SalesforceOAuthScenario, ReadsItsMembersStrictly) {
  const auto defaults = parseScenario("{}");
  ASSERT_TRUE(defaults.ok()) << defaults.error();
  EXPECT_EQ(defaults->salesforce.oauth.clientID, "3MVG9sandbox-client-id");
  EXPECT_EQ(defaults->salesforce.oauth.clientSecret, "sandbox-client-secret");
  EXPECT_EQ(defaults->salesforce.oauth.jwtPublicKey, "");
  EXPECT_EQ(defaults->salesforce.oauth.jwtAudience, "https://login.salesforce.com");

  const std::string key = json::write(json::Value(appKeys().publicKeyPem));
  const auto read = parseScenario(
      R"({"salesforce":{"oauth":{"clientId":"3MVG9x","clientSecret":"s","jwtPublicKey":)" + key +
      R"(,"jwtAudience":"https://login.salesforce.com"}}})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->salesforce.oauth.clientID, "3MVG9x");
  EXPECT_EQ(read->salesforce.oauth.clientSecret, "s");
  EXPECT_EQ(read->salesforce.oauth.jwtPublicKey, appKeys().publicKeyPem);
  EXPECT_EQ(read->salesforce.oauth.jwtAudience, "https://login.salesforce.com");

  const std::string privateKey = json::write(json::Value(appKeys().privateKeyPem));
  const struct {
    std::string text;
    const char* error;
  } refused[] = {
      {R"({"salesforce":{"oauth":{"clientSecrets":"s"}}})", "unknown member \"clientSecrets\""},
      {R"({"salesforce":{"oauth":[]}})", "salesforce.oauth: must be a JSON object"},
      {R"({"salesforce":{"oauth":{"clientId":""}}})", "must not be empty"},
      {R"({"salesforce":{"oauth":{"jwtAudience":""}}})", "jwtAudience must not be empty"},
      {R"({"salesforce":{"oauth":{"jwtAudience":5}}})", "jwtAudience must be a string"},
      {R"({"salesforce":{"oauth":{"jwtPublicKey":"not a key"}}})", "jwtPublicKey"},
      {R"({"salesforce":{"oauth":{"jwtPublicKey":)" + privateKey + "}}}", "jwtPublicKey"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text.substr(0, 60));
    const auto result = parseScenario(c.text);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

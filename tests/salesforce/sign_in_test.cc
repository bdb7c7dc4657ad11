// The OAuth 2.0 sign-ins against the sandbox's token endpoint: each grant's exact request, the
// JWT checked by its signature and claims, refusals and what they show, and a session renewed
// once after a 401.
#include "salesforce/sign_in.h"

#include <gtest/gtest.h>

#include <thread>

#include "codec.h"
#include "platform/json.h"
#include "rsa_keys.h"
#include "salesforce/licence_queries.h"
#include "salesforce/login_hosts.h"
#include "salesforce/sandbox_fixture.h"

namespace seatrelay::salesforce {
namespace {

using testing::kLicenceQueryTarget;
using testing::kSfUser;

constexpr std::string_view kSecret = "cs&=+ secret";
constexpr std::string_view kQuery =
    "SELECT Name, Id, ExternalId__c, Compte__c FROM Licence_Microsoft_365__c";
const std::string kTokenPath = "/services/oauth2/token";

class SignInTest : public testing::SalesforceTest {
 protected:
  void SetUp() override {
    auto keys = sandbox::makeRsaKeyPair();
    ASSERT_TRUE(keys.ok()) << keys.error();
    keys_ = *keys;
    scenario_.salesforce.oauth.clientSecret = std::string(kSecret);
    scenario_.salesforce.oauth.jwtPublicKey = keys_.publicKeyPem;
    start();
  }

  SalesforceTarget target(SignInMode mode) {
    SalesforceTarget t{.mode = mode,
                       .url = sandbox().baseURL() + "/",
                       .apiVersion = "51.0",
                       .clientID = scenario_.salesforce.oauth.clientID,
                       .user = std::string(kSfUser),
                       .clientSecret = std::string(kSecret),
                       // The login server, as the program defaults to: Salesforce, and the
                       // sandbox, refuse the My Domain address as the audience.
                       .jwtAudience = defaultJwtAudience(sandbox().baseURL()),
                       .objectName = "Licence_Microsoft_365__c"};
    if (mode == SignInMode::Jwt) t.privateKey = *api::PrivateKey::fromPem(keys_.privateKeyPem);
    return t;
  }

  // Signs in; the stop, if any, is kept in `stopped_`.
  Session signInTo(const SalesforceTarget& t) {
    Session session(http_, "", "", "");
    stopped_ = run([&] { session = signIn(http_, platform::systemClock(), t); });
    return session;
  }

  sandbox::RsaKeyPair keys_;
  bool stopped_ = false;
};

TEST_F(SignInTest, ClientCredentialsSendsOneFormAndTakesTheGrantedToken) {
  const Session session = signInTo(target(SignInMode::ClientCredentials));
  ASSERT_FALSE(stopped_) << ::testing::PrintToString(output_.err);
  const auto logged = requests();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].method, "POST");
  EXPECT_EQ(logged[0].target, kTokenPath) << "exactly one slash after the address";
  EXPECT_EQ(header(logged[0], "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(logged[0].body,
            "grant_type=client_credentials&client_id=" + scenario_.salesforce.oauth.clientID +
                "&client_secret=cs%26%3D%2B+secret");
  EXPECT_EQ(session.sessionID(), sandbox().salesforce().latestToken());
  EXPECT_EQ(session.instanceURL(), sandbox().baseURL());
  EXPECT_EQ(output_.err, std::vector<std::string>{"salesforce: sign-in (client credentials): "
                                                  "signed in to " +
                                                  sandbox().baseURL()});
}

TEST_F(SignInTest, JwtBearerSendsAnAssertionSignedWithTheKey) {
  const auto before = std::chrono::system_clock::now();
  const Session session = signInTo(target(SignInMode::Jwt));
  ASSERT_FALSE(stopped_) << ::testing::PrintToString(output_.err);
  EXPECT_EQ(session.sessionID(), sandbox().salesforce().latestToken());

  const auto logged = requests();
  ASSERT_EQ(logged.size(), 1u);
  const std::string prefix =
      "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=";
  ASSERT_TRUE(logged[0].body.starts_with(prefix)) << logged[0].body;
  const std::string assertion = logged[0].body.substr(prefix.size());
  const std::size_t dot1 = assertion.find('.');
  const std::size_t dot2 = assertion.rfind('.');
  ASSERT_NE(dot1, dot2);
  EXPECT_EQ(sandbox::base64urlDecode(assertion.substr(0, dot1)), R"({"alg":"RS256"})");
  const auto signature = sandbox::base64urlDecode(assertion.substr(dot2 + 1));
  ASSERT_TRUE(signature.has_value());
  EXPECT_TRUE(sandbox::verifyRs256(keys_.publicKeyPem, assertion.substr(0, dot2), *signature));

  const auto claims =
      json::parse(*sandbox::base64urlDecode(assertion.substr(dot1 + 1, dot2 - dot1 - 1)));
  ASSERT_TRUE(claims.ok());
  EXPECT_EQ(claims->find("iss")->text(), scenario_.salesforce.oauth.clientID);
  EXPECT_EQ(claims->find("sub")->text(), kSfUser);
  EXPECT_EQ(claims->find("aud")->text(), "https://login.salesforce.com");
  const std::int64_t exp = *claims->find("exp")->asInt();
  const std::int64_t now = std::chrono::system_clock::to_time_t(before);
  EXPECT_GE(exp, now + kJwtLifetimeSeconds);
  EXPECT_LE(exp, now + kJwtLifetimeSeconds + 5);
}

TEST_F(SignInTest, ARefusedSignInStopsShowingSalesforcesReasonAndNoSecret) {
  struct Case {
    const char* name;
    SignInMode mode;
    std::function<void(SalesforceTarget&)> spoil;
    std::string reason;
  };
  const Case cases[] = {
      {"wrong secret", SignInMode::ClientCredentials,
       [](SalesforceTarget& t) { t.clientSecret = "wrong-SECRET"; },
       "invalid_client: invalid client credentials"},
      {"key of another app", SignInMode::Jwt,
       [](SalesforceTarget& t) {
         t.privateKey = *api::PrivateKey::fromPem(sandbox::makeRsaKeyPair()->privateKeyPem);
       },
       "invalid_grant: invalid assertion"},
      {"wrong audience: the My Domain address", SignInMode::Jwt,
       [](SalesforceTarget& t) { t.jwtAudience = t.url.substr(0, t.url.size() - 1); },
       "invalid_grant: audience is invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesforceTarget t = target(c.mode);
    c.spoil(t);
    signInTo(t);
    EXPECT_TRUE(stopped_);
    EXPECT_EQ(output_.out,
              std::vector<std::string>{"[FTAL] Erreur à l'authentification pour" + t.user});
    ASSERT_EQ(output_.err.size(), 1u);
    EXPECT_NE(output_.err[0].find("refused with status 400 (" + c.reason + ")"), std::string::npos)
        << output_.err[0];
    EXPECT_FALSE(shown("SECRET")) << "the secret";
    EXPECT_FALSE(shown("eyJ")) << "the assertion";
  }
}

TEST_F(SignInTest, AnExpiredSessionIsRenewedOnceAndTheRequestRepeated) {
  Session session = signInTo(target(SignInMode::ClientCredentials));
  ASSERT_FALSE(stopped_);
  const std::string first = session.sessionID();
  sandbox().salesforce().endSessions();
  sandbox().requests().clear();

  std::optional<std::vector<Record>> records;
  EXPECT_FALSE(run([&] { records = testing::licencesOf(session, "Licence_Microsoft_365__c"); }));
  ASSERT_TRUE(records.has_value()) << ::testing::PrintToString(output_.err);
  std::vector<std::string> targets;
  for (const auto& r : requests()) targets.push_back(r.method + " " + r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"GET " + std::string(kLicenceQueryTarget),
                                               "POST " + kTokenPath,
                                               "GET " + std::string(kLicenceQueryTarget)}));
  EXPECT_NE(session.sessionID(), first);
  EXPECT_EQ(header(requests()[2], "Authorization"), "Bearer " + session.sessionID());

  // A second 401 for the same request is handled as any refusal: no third attempt.
  sandbox().requests().clear();
  failWith("GET", "/services/data/v51.0/query", true, 401,
           R"([{"message":"Session expired or invalid","errorCode":"INVALID_SESSION_ID"}])");
  EXPECT_FALSE(run([&] { records = testing::licencesOf(session, "Licence_Microsoft_365__c"); }));
  EXPECT_FALSE(records.has_value());
  EXPECT_EQ(requests().size(), 3u) << "query, sign-in, query";
  EXPECT_EQ(output_.out.back(),
            "[ERRO] Erreur 'general failure' pendant la requete :" + std::string(kQuery));
}

// Batches sent side by side carry copies of the run's session. An ended session is met by
// each of them, and each signing in would end the session of the one before: the copies sign
// in once between them, and the session they came from takes the new id.
TEST_F(SignInTest, CopiesOfASessionSignInOnceBetweenThem) {
  Session session = signInTo(target(SignInMode::ClientCredentials));
  ASSERT_FALSE(stopped_);
  const std::string first = session.sessionID();
  platform::CurlHttpClient httpA{std::chrono::seconds(10)};
  platform::CurlHttpClient httpB{std::chrono::seconds(10)};
  Session a = session.through(httpA);
  Session b = session.through(httpB);
  sandbox().salesforce().endSessions();
  sandbox().requests().clear();

  std::optional<std::vector<Record>> fromA;
  std::optional<std::vector<Record>> fromB;
  std::optional<std::vector<Record>> againFromA;
  EXPECT_FALSE(run([&] {
    std::thread other([&] { fromB = testing::licencesOf(b, "Licence_Microsoft_365__c"); });
    fromA = testing::licencesOf(a, "Licence_Microsoft_365__c");
    other.join();
    againFromA = testing::licencesOf(a, "Licence_Microsoft_365__c");
  }));
  EXPECT_TRUE(fromA.has_value() && fromB.has_value() && againFromA.has_value())
      << ::testing::PrintToString(output_.err);
  std::size_t signIns = 0;
  for (const auto& r : requests()) signIns += r.target == kTokenPath ? 1 : 0;
  EXPECT_EQ(signIns, 1u);

  session.adopt(a);
  session.adopt(b);
  EXPECT_NE(session.sessionID(), first);
  EXPECT_EQ(session.sessionID(), a.sessionID());
  EXPECT_EQ(session.sessionID(), b.sessionID());
}

TEST_F(SignInTest, ASoapSessionIsNeverRenewed) {
  Session session = signedIn();
  sandbox().salesforce().endSessions();
  std::optional<std::vector<Record>> records;
  EXPECT_FALSE(run([&] { records = testing::licencesOf(session, "Licence_Microsoft_365__c"); }));
  EXPECT_FALSE(records.has_value());
  EXPECT_EQ(requests().size(), 1u);
}

}  // namespace
}  // namespace seatrelay::salesforce

// JWT bearer assertion checks on literal tokens at a pinned time: the form of a compact JWS,
// the order of the checks, and both bounds of "exp" with the clock skew.
#include "jwt_assertion.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

using std::chrono::seconds;

constexpr std::int64_t kNow = 1'700'000'000;
const std::chrono::system_clock::time_point kNowTime{seconds(kNow)};

AssertionRules rules() {
  return {.publicKeyPem = testing::testRsaKeys(0).publicKeyPem,
          .issuer = "3MVG9app",
          .subject = "user@example.com",
          .audience = "https://login.example.com",
          .maxLifetime = seconds(180),
          .clockSkew = seconds(30)};
}

std::string claims(const json::Value& exp, const char* iss = "3MVG9app",
                   const char* sub = "user@example.com",
                   const char* aud = "https://login.example.com") {
  return json::write(json::Object{{"iss", iss}, {"sub", sub}, {"aud", aud}, {"exp", exp}});
}

std::string signedBy(std::size_t keys, const std::string& claimsText,
                     const std::string& header = R"({"alg":"RS256","typ":"JWT"})") {
  return testing::signedJwt(header, claimsText, testing::testRsaKeys(keys).privateKeyPem);
}

TEST(JwtAssertion, ChecksFormSignatureAndClaimsInOrder) {
  const std::string good = signedBy(0, claims(kNow + 120));
  const std::string payload = good.substr(0, good.rfind('.'));
  const std::string signature = good.substr(good.rfind('.') + 1);
  const struct {
    const char* name;
    std::string token;
    std::optional<AssertionProblem> problem;
  } cases[] = {
      {"accepted", good, std::nullopt},
      {"fractional exp", signedBy(0, claims(json::Value(kNow + 120.5))), std::nullopt},
      {"two parts", payload, AssertionProblem::Malformed},
      {"four parts", good + "." + signature, AssertionProblem::Malformed},
      {"padding", good + "=", AssertionProblem::Malformed},
      {"standard alphabet", payload + "." + signature + "+", AssertionProblem::Malformed},
      {"claims not an object", signedBy(0, "[1]"), AssertionProblem::Malformed},
      {"no exp",
       signedBy(0,
                R"({"iss":"3MVG9app","sub":"user@example.com","aud":"https://login.example.com"})"),
       AssertionProblem::Malformed},
      {"empty signature", payload + ".", AssertionProblem::Malformed},
      {"alg RS512", signedBy(0, claims(kNow + 120), R"({"alg":"RS512"})"),
       AssertionProblem::Algorithm},
      {"no alg", signedBy(0, claims(kNow + 120), "{}"), AssertionProblem::Algorithm},
      {"issuer before signature", signedBy(1, claims(kNow + 120, "3MVG9other")),
       AssertionProblem::Issuer},
      {"another key", signedBy(1, claims(kNow + 120)), AssertionProblem::Signature},
      {"claims changed after signing",
       testing::base64url(R"({"alg":"RS256","typ":"JWT"})") + "." +
           testing::base64url(claims(kNow + 121)) + "." + signature,
       AssertionProblem::Signature},
      {"audience", signedBy(0, claims(kNow + 120, "3MVG9app", "user@example.com", "other")),
       AssertionProblem::Audience},
      {"audience as array",
       signedBy(0, R"({"iss":"3MVG9app","sub":"user@example.com",)"
                   R"("aud":["https://login.example.com"],"exp":1700000120})"),
       AssertionProblem::Audience},
      {"subject", signedBy(0, claims(kNow + 120, "3MVG9app", "other@example.com")),
       AssertionProblem::Subject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkAssertion(c.token, rules(), kNowTime), c.problem);
  }
  AssertionRules keyless = rules();
  keyless.publicKeyPem.clear();
  EXPECT_EQ(checkAssertion(good, keyless, kNowTime), AssertionProblem::Signature);
}

TEST(JwtAssertion, ExpiryMustLieAheadWithinTheLifetimeGivenTheSkew) {
  const struct {
    const char* name;
    std::int64_t exp;
    std::optional<AssertionProblem> problem;
  } cases[] = {
      {"long past", kNow - 3600, AssertionProblem::Expired},
      {"at the skew behind", kNow - 30, AssertionProblem::Expired},
      {"within the skew behind", kNow - 29, std::nullopt},
      {"now", kNow, std::nullopt},
      {"at lifetime and skew", kNow + 210, std::nullopt},
      {"past lifetime and skew", kNow + 211, AssertionProblem::TooLong},
      {"an hour ahead", kNow + 3600, AssertionProblem::TooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checkAssertion(signedBy(0, claims(c.exp)), rules(), kNowTime), c.problem);
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

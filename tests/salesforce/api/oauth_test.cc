// The OAuth 2.0 token endpoint as bytes: its address, the two grant forms, and the reading of
// granted and refused answers, on literal strings.
#include "salesforce/api/oauth.h"

#include <gtest/gtest.h>

namespace seatrelay::salesforce::api {
namespace {

TEST(OauthTokenURL, PutsExactlyOneSlashBeforeThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://acme.my.salesforce.com", "https://acme.my.salesforce.com/services/oauth2/token"},
      {"https://acme.my.salesforce.com/", "https://acme.my.salesforce.com/services/oauth2/token"},
      {"https://acme.my.salesforce.com//", "https://acme.my.salesforce.com/services/oauth2/token"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/services/oauth2/token"},
  };
  for (const auto& [url, token] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(oauthTokenURL(url), token);
  }
}

TEST(GrantForms, NameTheGrantFirstAndEncodeEveryValue) {
  EXPECT_EQ(clientCredentialsForm("3MVG9id", "s3cr+t/="),
            "grant_type=client_credentials&client_id=3MVG9id&client_secret=s3cr%2Bt%2F%3D");
  EXPECT_EQ(
      jwtBearerForm("aaa.bbb.c-_"),
      "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion=aaa.bbb.c-_");
}

TEST(ParseTokenAnswer, TakesTheTokenAndTheInstanceOrigin) {
  const auto token = parseTokenAnswer(
      R"({"access_token":"00Dxx!AQ0","signature":"x","scope":"api","instance_url":)"
      R"("https://acme.my.salesforce.com/","id":"https://login.salesforce.com/id/00D/005",)"
      R"("token_type":"Bearer","issued_at":"1700000000000"})");
  ASSERT_TRUE(token.ok()) << token.error();
  EXPECT_EQ(token->accessToken, "00Dxx!AQ0");
  EXPECT_EQ(token->instanceURL, "https://acme.my.salesforce.com");
}

TEST(ParseTokenAnswer, RefusesAnswersWithoutTokenOrInstance) {
  const std::pair<const char*, const char*> cases[] = {
      {"not JSON", "<html>"},
      {"not an object", R"(["00D"])"},
      {"no token", R"({"instance_url":"https://a.example"})"},
      {"empty token", R"({"access_token":"","instance_url":"https://a.example"})"},
      {"token not a text", R"({"access_token":5,"instance_url":"https://a.example"})"},
      {"no instance", R"({"access_token":"SECRET-TOKEN"})"},
      {"instance not a URL", R"({"access_token":"SECRET-TOKEN","instance_url":"acme"})"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    const auto token = parseTokenAnswer(body);
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().find("SECRET-TOKEN"), std::string::npos) << token.error();
  }
}

TEST(TokenRefusal, GivesSalesforcesReasonOnOneLine) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"error":"invalid_client","error_description":"invalid client credentials"})",
       "invalid_client: invalid client credentials"},
      {R"({"error":"invalid_grant"})", "invalid_grant"},
      {R"({"error_description":"audience is invalid"})", "audience is invalid"},
      {R"({"error":"invalid_grant","error_description":"line\nbreak"})",
       "invalid_grant: line break"},
      {R"({"message":"other"})", ""},
      {"Bad Request", ""},
  };
  for (const auto& [body, reason] : cases) {
    SCOPED_TRACE(body);
    EXPECT_EQ(tokenRefusal(body), reason);
  }
}

}  // namespace
}  // namespace seatrelay::salesforce::api

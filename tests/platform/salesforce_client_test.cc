#include "platform/salesforce_client.h"

#include <gtest/gtest.h>

#include <string>

namespace seatrelay::platform {
namespace {

TEST(OriginOf, KeepsSchemeHostAndPortOnly) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"https://eu1.my.example.com/services/Soap/u/51.0/00D", "https://eu1.my.example.com"},
      {"http://127.0.0.1:8443/services/Soap/u/51.0/00D", "http://127.0.0.1:8443"},
      {"https://na1.example.com", "https://na1.example.com"},
      {"https://na1.example.com?x=1", "https://na1.example.com"},
      {"https://user:pw@na1.example.com/x", "https://na1.example.com"},
      {"https://[::1]:9/x", "https://[::1]:9"},
      {"na1.example.com/services", ""},
      {"https:///services", ""},
      {"://host/x", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(originOf(c.url), c.origin);
  }
}

TEST(SalesforceErrorMessage, QuotesCodesAndMessagesOnOneLine) {
  const struct {
    const char* body;
    std::string message;
  } cases[] = {
      {R"([{"message":"Session expired or invalid","errorCode":"INVALID_SESSION_ID"}])",
       "INVALID_SESSION_ID: Session expired or invalid"},
      {R"([{"message":"a","errorCode":"X"},{"message":"b","errorCode":"Y"}])", "X: a; Y: b"},
      {R"({"message":"one","statusCode":"DUPLICATE_VALUE"})", "DUPLICATE_VALUE: one"},
      {R"([{"message":"line\nbreak"}])", "line break"},
      {R"([{"errorCode":"ONLY_CODE"}])", "ONLY_CODE"},
      {R"([])", ""},
      {R"({"error":"invalid_grant"})", ""},
      {"<html>Bad gateway</html>", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(salesforceErrorMessage(c.body), c.message);
  }
  const std::string longMessage(1000, 'x');
  const std::string cut = salesforceErrorMessage(R"([{"message":")" + longMessage + R"("}])");
  EXPECT_EQ(cut, std::string(kMaxQuotedErrorBytes, 'x') + "...");
}

TEST(SalesforceSessionMaking, GivesTheLoginBaseUrlItsFinalSlash) {
  CurlHttpClient http{std::chrono::seconds{1}};
  const struct {
    const char* given;
    const char* base;
  } cases[] = {{"https://login.example.com", "https://login.example.com/"},
               {"https://login.example.com/", "https://login.example.com/"},
               {"", "/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const SalesforceSession session(http, c.given, "app", "51.0");
    EXPECT_EQ(session.loginBaseUrl(), c.base);
    EXPECT_EQ(session.sessionId(), "");
    EXPECT_EQ(session.instanceUrl(), "");
  }
}

}  // namespace
}  // namespace seatrelay::platform

// A refusal in a few words: each service's error shape, plain text, nothing, and a long answer
// cut on a character; a call named without what its query carries.
#include "platform/answer_text.h"

#include <gtest/gtest.h>

namespace seatrelay::platform {
namespace {

TEST(AnswerErrorText, ReadsEachServicesShapeAndQuotesTheRest) {
  const struct {
    const char* name;
    std::string body;
    std::string said;
  } cases[] = {
      {"OAuth 2.0", R"({"error":"invalid_client","error_description":"bad secret"})",
       "invalid_client: bad secret"},
      {"OAuth 2.0 without a description", R"({"error":"invalid_client"})", "invalid_client"},
      {"Elasticsearch",
       R"({"error":{"root_cause":[],"type":"security_exception","reason":"no"},"status":401})",
       "security_exception: no"},
      {"a _bulk item's error", R"({"type":"mapper_parsing_exception","reason":"bad date"})",
       "mapper_parsing_exception: bad date"},
      {"Salesforce", R"([{"message":"Session expired","errorCode":"INVALID_SESSION_ID"}])",
       "INVALID_SESSION_ID: Session expired"},
      {"Tech Data", R"({"Result":"Failure","ErrorMessage":"invalid bearer token"})",
       "invalid bearer token"},
      {"plain text", "\n  Service Unavailable  \r\n<html>", "Service Unavailable"},
      {"JSON of another shape", R"({"status":"down"})", R"({"status":"down"})"},
      {"empty", "", ""},
      {"blank", " \n\t\r\n", ""},
      {"long, cut on a character", std::string(299, 'x') + "é" + "tail",
       std::string(299, 'x') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answerErrorText(c.body), c.said);
  }
}

TEST(CallForMessage, NamesThePathWithoutQueryOrCredentials) {
  EXPECT_EQ(callForMessage("GET", "https://api.example/endCustomer/details/2"),
            "GET /endCustomer/details/2 at https://api.example");
  EXPECT_EQ(callForMessage("POST", "https://x.logic.azure.com:443/workflows/a/run?sig=secret#f"),
            "POST /workflows/a/run at https://x.logic.azure.com:443");
  EXPECT_EQ(callForMessage("PUT", "http://127.0.0.1:9200"), "PUT / at http://127.0.0.1:9200");
}

}  // namespace
}  // namespace seatrelay::platform

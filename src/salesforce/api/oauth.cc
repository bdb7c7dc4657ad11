// Token endpoint forms and answers.
#include "salesforce/api/oauth.h"

#include "platform/encoding.h"
#include "platform/json.h"
#include "salesforce/api/session.h"

namespace seatrelay::salesforce::api {
namespace {

std::string textMember(const json::Value& object, std::string_view name) {
  const json::Value* member = object.find(name);
  return member != nullptr ? member->text() : std::string();
}

}  // namespace

std::string oauthTokenURL(std::string_view myDomainURL) {
  while (!myDomainURL.empty() && myDomainURL.back() == '/') myDomainURL.remove_suffix(1);
  return std::string(myDomainURL) + "/services/oauth2/token";
}

std::string clientCredentialsForm(std::string_view clientID, std::string_view clientSecret) {
  return platform::formEncodeInOrder({{"grant_type", "client_credentials"},
                                      {"client_id", std::string(clientID)},
                                      {"client_secret", std::string(clientSecret)}});
}

std::string jwtBearerForm(std::string_view assertion) {
  return platform::formEncodeInOrder(
      {{"grant_type", std::string(kJwtBearerGrant)}, {"assertion", std::string(assertion)}});
}

platform::Expected<TokenAnswer> parseTokenAnswer(std::string_view body) {
  platform::Expected<json::Value> answer = json::parse(body);
  if (!answer) return platform::Error{"the token answer is not JSON: " + answer.error()};
  if (answer->asObject() == nullptr) return platform::Error{"the token answer is not an object"};
  TokenAnswer token{.accessToken = textMember(*answer, "access_token"),
                    .instanceURL = originOf(textMember(*answer, "instance_url"))};
  if (token.accessToken.empty()) return platform::Error{"the token answer has no access_token"};
  if (token.instanceURL.empty()) {
    return platform::Error{"the token answer has no instance_url that is a URL"};
  }
  return token;
}

std::string tokenRefusal(std::string_view body) {
  platform::Expected<json::Value> answer = json::parse(body);
  if (!answer || answer->asObject() == nullptr) return {};
  const std::string error = textMember(*answer, "error");
  const std::string description = textMember(*answer, "error_description");
  std::string reason = error;
  if (!error.empty() && !description.empty()) reason += ": ";
  reason += description;
  return oneLineForDiagnostics(reason);
}

}  // namespace seatrelay::salesforce::api

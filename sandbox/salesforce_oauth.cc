// Salesforce's token endpoint: grant checks with the refusal texts Salesforce answers, and its
// token answer. A body that is not a form is refused as an unsupported grant, as Salesforce
// does when it cannot read grant_type.
#include "salesforce_oauth.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <vector>

#include "codec.h"
#include "jwt_assertion.h"
#include "router.h"
#include "salesforce_login.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
constexpr std::string_view kScope = "api";

constexpr OAuthRefusal kUnsupportedGrant{"unsupported_grant_type", "grant type not supported"};
constexpr OAuthRefusal kUnknownClient{"invalid_client_id", "client identifier invalid"};
constexpr OAuthRefusal kWrongSecret{"invalid_client", "invalid client credentials"};
constexpr OAuthRefusal kInvalidAssertion{"invalid_grant", "invalid assertion"};
constexpr OAuthRefusal kWrongAudience{"invalid_grant", "audience is invalid"};
constexpr OAuthRefusal kUnapprovedUser{"invalid_grant", "user hasn't approved this consumer"};
constexpr OAuthRefusal kExpired{"invalid_grant", "expired authorization code"};
constexpr OAuthRefusal kNotOnThisDomain{"invalid_grant", "request not supported on this domain"};

// Whether the request was sent to one of Salesforce's generic login servers: its Host, less
// any port, in any letter case.
bool atGenericLoginServer(const httplib::Request& request) {
  std::string host = request.get_header_value("Host");
  host = host.substr(0, host.find(':'));
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return host == "login.salesforce.com" || host == "test.salesforce.com";
}

OAuthRefusal refusalFor(AssertionProblem problem) {
  switch (problem) {
    case AssertionProblem::Issuer:
      return kUnknownClient;
    case AssertionProblem::Audience:
      return kWrongAudience;
    case AssertionProblem::Subject:
      return kUnapprovedUser;
    case AssertionProblem::Expired:
      return kExpired;
    case AssertionProblem::Malformed:
    case AssertionProblem::Algorithm:
    case AssertionProblem::Signature:
    case AssertionProblem::TooLong:
      return kInvalidAssertion;
  }
  return kInvalidAssertion;
}

std::optional<OAuthRefusal> checkClientCredentials(const std::vector<FormField>& form,
                                                   const SalesforceOAuthScenario& app) {
  if (formField(form, "client_id") != app.clientID) return kUnknownClient;
  if (formField(form, "client_secret") != app.clientSecret) return kWrongSecret;
  return std::nullopt;
}

std::optional<OAuthRefusal> checkJwtBearer(const std::vector<FormField>& form,
                                           const SalesforceScenario& scenario,
                                           std::chrono::system_clock::time_point now) {
  const std::optional<std::string> assertion = formField(form, "assertion");
  if (!assertion) return kInvalidAssertion;
  const AssertionRules rules{.publicKeyPem = scenario.oauth.jwtPublicKey,
                             .issuer = scenario.oauth.clientID,
                             .subject = scenario.user,
                             .audience = scenario.oauth.jwtAudience,
                             .maxLifetime = kAssertionLifetime,
                             .clockSkew = kAssertionClockSkew};
  if (const auto problem = checkAssertion(*assertion, rules, now)) return refusalFor(*problem);
  return std::nullopt;
}

// Standard base64 with padding.
std::string base64(const unsigned char* bytes, std::size_t size) {
  std::vector<unsigned char> out(4 * ((size + 2) / 3) + 1);
  const int length = EVP_EncodeBlock(out.data(), bytes, static_cast<int>(size));
  return {reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length)};
}

// Salesforce's "signature" member: base64 of HMAC-SHA256(key: client secret, id + issued_at).
std::string answerSignature(const std::string& secret, const std::string& signedText) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
           reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(), mac.data(),
           &length) == nullptr) {
    return "";
  }
  return base64(mac.data(), length);
}

}  // namespace

std::optional<OAuthRefusal> checkTokenRequest(const httplib::Request& request,
                                              const SalesforceScenario& scenario,
                                              std::chrono::system_clock::time_point now) {
  const std::string type = request.get_header_value("Content-Type");
  if (!std::string_view(type).starts_with(kFormType)) return kUnsupportedGrant;
  const std::optional<std::vector<FormField>> form = formDecode(request.body);
  if (!form) return kUnsupportedGrant;
  const std::optional<std::string> grant = formField(*form, "grant_type");
  if (grant == kClientCredentialsGrant) {
    if (atGenericLoginServer(request)) return kNotOnThisDomain;
    return checkClientCredentials(*form, scenario.oauth);
  }
  if (grant == kJwtBearerGrant) return checkJwtBearer(*form, scenario, now);
  return kUnsupportedGrant;
}

void answerOAuthRefusal(httplib::Response& response, const OAuthRefusal& refusal) {
  answerJson(response, 400,
             json::Object{{"error", refusal.error}, {"error_description", refusal.description}});
}

void answerTokenGranted(httplib::Response& response, const SalesforceScenario& scenario,
                        const std::string& accessToken, const std::string& instanceURL,
                        std::chrono::system_clock::time_point issuedAt) {
  const std::string id =
      instanceURL + "/id/" + std::string(kOrganizationID) + "/" + scenario.userID;
  const std::string issued = std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(issuedAt.time_since_epoch()).count());
  answerJson(response, 200,
             json::Object{{"access_token", accessToken},
                          {"signature", answerSignature(scenario.oauth.clientSecret, id + issued)},
                          {"scope", kScope},
                          {"instance_url", instanceURL},
                          {"id", id},
                          {"token_type", "Bearer"},
                          {"issued_at", issued}});
}

}  // namespace seatrelay::sandbox

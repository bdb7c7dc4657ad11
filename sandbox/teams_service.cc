// Teams connector and workflow webhooks of the sandbox, and the Entra ID token endpoint of the
// authenticated workflow. Refusals are worded as Power Automate and the Microsoft identity
// platform word them.
#include "teams_service.h"

#include "codec.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
constexpr std::string_view kDefaultScope = "/.default";

void workflowError(httplib::Response& response, int status, std::string_view code,
                   std::string_view message) {
  answerJson(response, status,
             json::Object{{"error", json::Object{{"code", code}, {"message", message}}}});
}

// The identity platform's refusal: {"error":..,"error_description":"AADSTS...: ..",
// "error_codes":[..]}.
void identityError(httplib::Response& response, int status, std::string_view error,
                   std::int64_t code, const std::string& description) {
  answerJson(
      response, status,
      json::Object{{"error", error},
                   {"error_description", "AADSTS" + std::to_string(code) + ": " + description},
                   {"error_codes", json::Array{json::Value(code)}}});
}

}  // namespace

void TeamsService::addRoutes(Router& router) {
  router.add("POST", "/teams/connector",
             [this](const Call& call, httplib::Response& r) { connector(call, r); });
  router.add("POST", "/teams/workflow",
             [this](const Call& call, httplib::Response& r) { workflow(call, r); });
  router.add("POST", "/teams/workflow-tenant",
             [this](const Call& call, httplib::Response& r) { tenantWorkflow(call, r); });
  router.add("POST", "/*/oauth2/v2.0/token",
             [this](const Call& call, httplib::Response& r) { token(call, r); });
}

void TeamsService::connector(const Call& call, httplib::Response& response) {
  const auto message = json::parse(call.request.body);
  if (!message || message->asObject() == nullptr) {
    return answerText(response, 400, "Bad payload received by generic incoming webhook.");
  }
  if (message->find("text") == nullptr && message->find("summary") == nullptr) {
    return answerText(response, 400, "Summary or Text is required.");
  }
  keep(call);
  answerText(response, 200, "1");
}

void TeamsService::workflow(const Call& call, httplib::Response& response) {
  // A trigger open to anyone is called with its signed address only: a request that also
  // carries a token is refused.
  if (call.request.has_header("Authorization")) {
    return workflowError(response, 401, "DirectApiAuthorizationRequired",
                         "The request must be authenticated only by Shared Access scheme.");
  }
  acceptWorkflow(call, response);
}

void TeamsService::tenantWorkflow(const Call& call, httplib::Response& response) {
  const std::string authorization = call.request.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (!std::string_view(authorization).starts_with(kBearer)) {
    return workflowError(
        response, 401, "DirectApiAuthorizationRequired",
        "The OAuth authorization scheme is required. Please add authentication scheme and try "
        "again.");
  }
  const std::string token = authorization.substr(kBearer.size());
  bool known = false;
  bool expired = false;
  bool audience = false;
  {
    std::lock_guard lock(mutex_);
    if (const auto grant = grants_.find(token); grant != grants_.end()) {
      known = true;
      expired = grant->second.expires && std::chrono::steady_clock::now() >= *grant->second.expires;
      audience = grant->second.audience == scenario_.audience;
    }
  }
  if (!known || expired) {
    return workflowError(
        response, 401, "InvalidAuthenticationToken",
        expired ? "The access token has expired." : "The access token is invalid.");
  }
  if (!audience) {
    return workflowError(response, 401, "MisMatchingOAuthClaims",
                         "One or more claims either missing or does not match with the open "
                         "authentication access control policy.");
  }
  acceptWorkflow(call, response);
}

void TeamsService::acceptWorkflow(const Call& call, httplib::Response& response) {
  if (!json::parse(call.request.body)) {
    return answerJson(
        response, 400,
        json::Object{
            {"error", json::Object{{"code", "InvalidRequestContent"},
                                   {"message", "The request content is not valid JSON."}}}});
  }
  keep(call);
  response.status = 202;
}

void TeamsService::token(const Call& call, httplib::Response& response) {
  const std::string& tenant = call.captures.at(0);
  if (tenant != scenario_.tenantID) {
    return identityError(response, 400, "invalid_request", 90002,
                         "Tenant '" + tenant +
                             "' not found. Check to make sure you have the correct tenant ID and "
                             "are signing into the correct cloud.");
  }
  const std::string type = call.request.get_header_value("Content-Type");
  const auto form = std::string_view(type).starts_with(kFormType)
                        ? formDecode(call.request.body)
                        : std::optional<std::vector<FormField>>();
  const auto grant = form ? formField(*form, "grant_type") : std::nullopt;
  if (!grant) {
    return identityError(response, 400, "invalid_request", 900144,
                         "The request body must contain the following parameter: 'grant_type'.");
  }
  if (*grant != "client_credentials") {
    return identityError(response, 400, "unsupported_grant_type", 70003,
                         "The app requested an unsupported grant type '" + *grant + "'.");
  }
  const auto id = formField(*form, "client_id");
  if (id != scenario_.clientID) {
    return identityError(response, 400, "unauthorized_client", 700016,
                         "Application with identifier '" + id.value_or("") +
                             "' was not found in the directory '" + tenant + "'.");
  }
  if (formField(*form, "client_secret") != scenario_.clientSecret) {
    return identityError(response, 401, "invalid_client", 7000215,
                         "Invalid client secret provided. Ensure the secret being sent in the "
                         "request is the client secret value, not the client secret ID, for a "
                         "secret added to app '" +
                             scenario_.clientID + "'.");
  }
  const std::string scope = formField(*form, "scope").value_or("");
  if (!std::string_view(scope).ends_with(kDefaultScope) || scope.size() == kDefaultScope.size()) {
    return identityError(response, 400, "invalid_scope", 1002012,
                         "The provided value for scope " + scope +
                             " is not valid. Client credential flows must have a scope value "
                             "with /.default suffixed to the resource identifier (application "
                             "ID URI).");
  }
  // The token's audience is the resource before "/.default": with the scope
  // https://service.flow.microsoft.com//.default, https://service.flow.microsoft.com/.
  Grant granted{.audience = scope.substr(0, scope.size() - kDefaultScope.size()), .expires = {}};
  if (scenario_.expiresIn > 0) {
    granted.expires = std::chrono::steady_clock::now() + std::chrono::seconds(scenario_.expiresIn);
  }
  std::string token;
  {
    std::lock_guard lock(mutex_);
    token = "sandbox-entra-token-" + std::to_string(++granted_);
    grants_.emplace(token, std::move(granted));
  }
  json::Object answer{{"token_type", "Bearer"}};
  if (scenario_.expiresIn > 0) {
    answer.emplace_back("expires_in", json::Value(scenario_.expiresIn));
    answer.emplace_back("ext_expires_in", json::Value(scenario_.expiresIn));
  }
  answer.emplace_back("access_token", token);
  answerJson(response, 200, answer);
}

void TeamsService::expireTokens() {
  std::lock_guard lock(mutex_);
  for (auto& [token, grant] : grants_) grant.expires = std::chrono::steady_clock::now();
}

void TeamsService::keep(const Call& call) {
  std::lock_guard lock(mutex_);
  messages_.push_back({std::string(call.path), call.request.body});
}

std::vector<TeamsMessage> TeamsService::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

void TeamsService::clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

}  // namespace seatrelay::sandbox

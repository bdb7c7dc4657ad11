// Token endpoint and signed page requests of the fake Tech Data API. Pages come from the
// scenario file verbatim or from the generator.
#include "techdata_service.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <string_view>

#include "codec.h"
#include "generated_pages.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

void oauthError(httplib::Response& response, int status, std::string_view error) {
  answerJson(response, status, json::Object{{"error", error}});
}

void apiError(httplib::Response& response, int status, std::string message) {
  answerJson(response, status,
             json::Object{{"Result", "Failure"}, {"ErrorMessage", std::move(message)}});
}

// A positive decimal number without sign or leading zero.
std::optional<std::int64_t> pageNumber(std::string_view text) {
  if (text.empty() || text.front() == '0') return std::nullopt;
  std::int64_t page = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return page;
}

// Whole seconds since the epoch in decimal, without sign or leading zero ("0" itself allowed).
std::optional<std::int64_t> timestampSeconds(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text.front() == '0') || text.front() == '-' ||
      text.front() == '+') {
    return std::nullopt;
  }
  std::int64_t seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return seconds;
}

// The single value of header `name`, or nothing when it is absent or repeated.
std::optional<std::string> singleHeader(const httplib::Request& request, const char* name) {
  if (request.get_header_value_count(name) != 1) return std::nullopt;
  return request.get_header_value(name);
}

}  // namespace

void TechdataService::addRoutes(Router& router) const {
  router.add("POST", "/as/token.oauth2",
             [this](const Call& call, httplib::Response& r) { token(call, r); });
  router.add("GET", "/endCustomer/details/*",
             [this](const Call& call, httplib::Response& r) { endCustomers(call, r); });
  router.add("GET", "/order/subscriptions/endCustomerIds/*/*",
             [this](const Call& call, httplib::Response& r) { subscriptions(call, r); });
}

void TechdataService::token(const Call& call, httplib::Response& response) const {
  const std::string type = call.request.get_header_value("Content-Type");
  if (std::string_view(type).substr(0, kFormType.size()) != kFormType) {
    return oauthError(response, 400, "invalid_request");
  }
  const auto form = formDecode(call.request.body);
  if (!form) return oauthError(response, 400, "invalid_request");
  const auto grant = formField(*form, "grant_type");
  const auto id = formField(*form, "client_id");
  const auto secret = formField(*form, "client_secret");
  if (!grant || !id || !secret) return oauthError(response, 400, "invalid_request");
  if (*grant != "client_credentials") return oauthError(response, 400, "unsupported_grant_type");
  if (*id != scenario_.clientID || *secret != scenario_.clientSecret) {
    return oauthError(response, 401, "invalid_client");
  }
  {
    std::lock_guard lock(mutex_);
    granted_ = std::chrono::steady_clock::now();
    expired_ = false;
  }
  json::Object answer{{"access_token", scenario_.accessToken}, {"token_type", "Bearer"}};
  if (scenario_.expiresIn > 0) answer.emplace_back("expires_in", json::Value(scenario_.expiresIn));
  answerJson(response, 200, answer);
}

void TechdataService::expireTokens() {
  std::lock_guard lock(mutex_);
  expired_ = true;
}

std::optional<std::string> TechdataService::checkSignedRequest(
    const httplib::Request& request) const {
  const auto authorization = singleHeader(request, "Authorization");
  const auto soin = singleHeader(request, "Soin");
  const auto timestamp = singleHeader(request, "Timestamp");
  const auto signature = singleHeader(request, "Signature");
  if (!authorization || !soin || !timestamp || !signature) {
    return "each of Authorization, Soin, Timestamp and Signature must be sent once";
  }
  if (*authorization != "Bearer " + scenario_.accessToken) return "invalid bearer token";
  {
    std::lock_guard lock(mutex_);
    const bool expired =
        expired_ || (scenario_.expiresIn > 0 && std::chrono::steady_clock::now() - granted_ >=
                                                    std::chrono::seconds(scenario_.expiresIn));
    if (expired) return "expired bearer token";
  }
  if (*soin != scenario_.soin) return "unknown SOIN";
  const auto seconds = timestampSeconds(*timestamp);
  if (!seconds) return "Timestamp is not whole seconds since 1970 in decimal";
  if (scenario_.timestampTolerance.count() > 0) {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t distance = now > *seconds ? now - *seconds : *seconds - now;
    if (distance > scenario_.timestampTolerance.count()) return "Timestamp too far from now";
  }
  const auto signedText = base64Decode(*signature);
  if (!signedText ||
      *signedText != scenario_.accessToken + ":" + scenario_.soin + ":" + *timestamp) {
    return "invalid Signature";
  }
  return std::nullopt;
}

void TechdataService::endCustomers(const Call& call, httplib::Response& response) const {
  if (auto refused = checkSignedRequest(call.request)) return apiError(response, 401, *refused);
  const auto page = pageNumber(call.captures[0]);
  std::optional<std::string> body;
  if (page && scenario_.generate) {
    body = generatedEndCustomerPage(*scenario_.generate, *page);
  } else if (page && *page <= static_cast<std::int64_t>(scenario_.endCustomerPages.size())) {
    body = scenario_.endCustomerPages[static_cast<std::size_t>(*page - 1)];
  }
  if (!body) return apiError(response, 404, "no such page of end customers");
  answerJsonText(response, 200, std::move(*body));
}

void TechdataService::subscriptions(const Call& call, httplib::Response& response) const {
  if (auto refused = checkSignedRequest(call.request)) return apiError(response, 401, *refused);
  const std::string& customer = call.captures[0];
  const auto page = pageNumber(call.captures[1]);
  std::optional<std::string> body;
  if (page && scenario_.generate) {
    body = generatedSubscriptionPage(*scenario_.generate, customer, *page);
  } else if (page) {
    const auto pages = scenario_.subscriptionPages.find(customer);
    if (pages == scenario_.subscriptionPages.end()) {
      if (*page == 1) body = emptySubscriptionPage();
    } else if (*page <= static_cast<std::int64_t>(pages->second.size())) {
      body = pages->second[static_cast<std::size_t>(*page - 1)];
    }
  }
  if (!body) return apiError(response, 404, "no such page of subscriptions for this customer");
  answerJsonText(response, 200, std::move(*body));
}

}  // namespace seatrelay::sandbox

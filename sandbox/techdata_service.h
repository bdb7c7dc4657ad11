// The fake Tech Data services: the OAuth 2.0 client-credentials token endpoint and the signed
// GET requests of the StreamOne partner API (end-customer and subscription pages). Each
// signed request is checked the way the real API checks it: bearer token, SOIN and the
// base64 signature of token, SOIN and timestamp. The token expires `expiresIn` seconds after
// it was granted (after the sandbox started, before the first grant), as the answer says.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <httplib.h>

#include "router.h"
#include "scenario.h"

namespace seatrelay::sandbox {

class TechdataService {
 public:
  explicit TechdataService(TechdataScenario scenario) : scenario_(std::move(scenario)) {}

  // POST /as/token.oauth2, GET /endCustomer/details/{page} and
  // GET /order/subscriptions/endCustomerIds/{id}/{page}.
  void addRoutes(Router& router) const;

  // Why the signed-request headers of `request` are refused; nothing when they are right.
  std::optional<std::string> checkSignedRequest(const httplib::Request& request) const;

  // Ends the token handed out, as its expiry or a revocation does: signed requests are answered
  // 401 until the next grant.
  void expireTokens();

 private:
  void token(const Call& call, httplib::Response& response) const;
  void endCustomers(const Call& call, httplib::Response& response) const;
  void subscriptions(const Call& call, httplib::Response& response) const;

  TechdataScenario scenario_;
  mutable std::mutex mutex_;
  // When the token was last granted; the sandbox's start before any grant.
  mutable std::chrono::steady_clock::time_point granted_ = std::chrono::steady_clock::now();
  mutable bool expired_ = false;  // set by expireTokens() until the next grant
};

}  // namespace seatrelay::sandbox

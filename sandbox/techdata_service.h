// The fake Tech Data services: the OAuth 2.0 client-credentials token endpoint and the signed
// GET requests of the StreamOne partner API (end-customer and subscription pages). Each
// signed request is checked the way the real API checks it: bearer token, SOIN and the
// base64 signature of token, SOIN and timestamp.
#pragma once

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

 private:
  void token(const Call& call, httplib::Response& response) const;
  void endCustomers(const Call& call, httplib::Response& response) const;
  void subscriptions(const Call& call, httplib::Response& response) const;

  TechdataScenario scenario_;
};

}  // namespace seatrelay::sandbox

// The fake Microsoft Teams webhooks: an incoming-webhook connector (answers 200 with the body
// "1"), a Power Automate workflow whose trigger anyone holding its signed address may call
// ("Anyone": answers 202 with no body), the same workflow with a trigger that requires
// authentication ("Any user in my tenant", the default of new triggers: a Microsoft Entra ID
// bearer token of the tenant for the flow service's audience), and the Entra ID token endpoint
// of the client credentials flow that hands out those tokens. Accepted messages are kept for
// tests; a body that is not JSON is refused as Teams refuses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "router.h"
#include "teams_scenario.h"

namespace seatrelay::sandbox {

struct TeamsMessage {
  std::string path;  // "/teams/connector", "/teams/workflow" or "/teams/workflow-tenant"
  std::string body;  // as received
};

class TeamsService {
 public:
  explicit TeamsService(TeamsScenario scenario = {}) : scenario_(std::move(scenario)) {}

  // POST /teams/connector, POST /teams/workflow, POST /teams/workflow-tenant and
  // POST /{tenant}/oauth2/v2.0/token.
  void addRoutes(Router& router);

  // The accepted messages, oldest first.
  std::vector<TeamsMessage> messages() const;
  void clear();

  // Ends every token handed out, as their expiry does: the authenticated trigger refuses them.
  void expireTokens();

 private:
  void connector(const Call& call, httplib::Response& response);
  void workflow(const Call& call, httplib::Response& response);
  void tenantWorkflow(const Call& call, httplib::Response& response);
  void token(const Call& call, httplib::Response& response);
  // The workflow's answer to a request it admitted: 202, or 400 for a body that is not JSON.
  void acceptWorkflow(const Call& call, httplib::Response& response);
  void keep(const Call& call);

  TeamsScenario scenario_;
  mutable std::mutex mutex_;
  std::vector<TeamsMessage> messages_;
  // Each token handed out: the audience it was asked for and when it expires (none when the
  // scenario's expiresIn is 0 or less).
  struct Grant {
    std::string audience;
    std::optional<std::chrono::steady_clock::time_point> expires;
  };
  std::map<std::string, Grant, std::less<>> grants_;
  std::uint64_t granted_ = 0;
};

}  // namespace seatrelay::sandbox

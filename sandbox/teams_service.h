// The fake Microsoft Teams webhooks: an incoming-webhook connector (answers 200 with the body
// "1") and a Power Automate workflow (answers 202 with no body). Accepted messages are kept
// for tests; a body that is not JSON is refused as Teams refuses it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "router.h"

namespace seatrelay::sandbox {

struct TeamsMessage {
  std::string path;  // "/teams/connector" or "/teams/workflow"
  std::string body;  // as received
};

class TeamsService {
 public:
  // POST /teams/connector and POST /teams/workflow.
  void addRoutes(Router& router);

  // The accepted messages, oldest first.
  std::vector<TeamsMessage> messages() const;
  void clear();

 private:
  void connector(const Call& call, httplib::Response& response);
  void workflow(const Call& call, httplib::Response& response);
  void keep(const Call& call);

  mutable std::mutex mutex_;
  std::vector<TeamsMessage> messages_;
};

}  // namespace seatrelay::sandbox

// Teams connector and workflow webhooks of the sandbox.
#include "teams_service.h"

namespace seatrelay::sandbox {

void TeamsService::addRoutes(Router& router) {
  router.add("POST", "/teams/connector",
             [this](const Call& call, httplib::Response& r) { connector(call, r); });
  router.add("POST", "/teams/workflow",
             [this](const Call& call, httplib::Response& r) { workflow(call, r); });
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

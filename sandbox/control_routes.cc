// Read-out and control of a running sandbox over HTTP.
#include "control_routes.h"

#include <charconv>

#include "server.h"
#include "summary.h"

namespace seatrelay::sandbox {
namespace {

json::Value count(std::uint64_t n) { return json::Value(static_cast<std::int64_t>(n)); }

}  // namespace

void addControlRoutes(Router& router, Sandbox& sandbox) {
  router.add("GET", "/_sandbox/requests", [&sandbox](const Call&, httplib::Response& r) {
    json::Array requests;
    for (const LoggedRequest& request : sandbox.requests().entries()) {
      requests.push_back(toJson(request));
    }
    answerJson(r, 200, requests);
  });
  router.add("GET", "/_sandbox/stats", [&sandbox](const Call&, httplib::Response& r) {
    answerJson(r, 200,
               json::Object{{"connections", count(sandbox.requests().connectionCount())},
                            {"acceptedConnections", count(sandbox.connectionsAccepted())},
                            {"requests", count(sandbox.requests().requestCount())},
                            {"documents", count(sandbox.documents().size())},
                            {"teamsMessages", count(sandbox.teamsMessages().size())}});
  });
  router.add("GET", "/_sandbox/documents", [&sandbox](const Call&, httplib::Response& r) {
    std::string body = "[";
    for (const StoredDocument& document : sandbox.documents().all()) {
      if (body.size() > 1) body += ',';
      body += sandbox.search().documentJson(document);
    }
    answerJsonText(r, 200, body + "]");
  });
  router.add("GET", "/_sandbox/messages", [&sandbox](const Call&, httplib::Response& r) {
    json::Array messages;
    for (const TeamsMessage& message : sandbox.teamsMessages()) {
      messages.push_back(json::Object{{"path", message.path}, {"body", message.body}});
    }
    answerJson(r, 200, messages);
  });
  router.add("GET", "/_sandbox/salesforce-records", [&sandbox](const Call&, httplib::Response& r) {
    json::Array records;
    for (json::Object& record : sandbox.salesforce().records()) {
      records.emplace_back(std::move(record));
    }
    answerJson(r, 200, records);
  });
  router.add("GET", "/_sandbox/summary", [&sandbox](const Call& call, httplib::Response& r) {
    std::uint64_t since = 0;
    if (call.request.has_param("since")) {
      const std::string text = call.request.get_param_value("since");
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), since);
      if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return answerText(r, 400, "since: expected a request number, got \"" + text + "\"\n");
      }
    }
    answerText(r, 200, requestSummary(sandbox, since));
  });
  router.add("POST", "/_sandbox/reset", [&sandbox](const Call&, httplib::Response& r) {
    sandbox.reset();
    answerJson(r, 200, json::Object{{"reset", true}});
  });
  router.add("PUT", "/_sandbox/faults", [&sandbox](const Call& call, httplib::Response& r) {
    const auto document = json::parse(call.request.body);
    if (!document) {
      return answerJson(r, 400,
                        json::Object{{"error", "faults: not valid JSON: " + document.error()}});
    }
    auto faults = parseFaults(*document);
    if (!faults) return answerJson(r, 400, json::Object{{"error", faults.error()}});
    const auto size = faults->size();
    sandbox.faults().set(std::move(faults).value());
    answerJson(r, 200, json::Object{{"faults", count(size)}});
  });
}

}  // namespace seatrelay::sandbox

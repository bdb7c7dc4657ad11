// Sorting the logged requests of one run by method and raw target.
#include "request_counts.h"

#include <iterator>
#include <map>
#include <string>
#include <unordered_set>

namespace seatrelay::bench {

RequestCounts countRequests(const std::vector<sandbox::LoggedRequest>& log,
                            std::string_view dataPath, std::string_view objectName,
                            std::int64_t keepAliveLimit) {
  const std::string sobjects = std::string(dataPath) + "sobjects/" + std::string(objectName) + "/";
  const std::string query = std::string(dataPath) + "query";
  RequestCounts n;
  std::unordered_set<std::string_view> documents;
  std::map<std::uint64_t, std::int64_t> perConnection;
  for (const sandbox::LoggedRequest& r : log) {
    ++perConnection[r.connection];
    const std::string_view t = r.target;
    const std::string_view m = r.method;
    if (m == "POST" && t == "/as/token.oauth2") {
      ++n.token;
    } else if (m == "POST" && t.find("/services/Soap/u/") != std::string_view::npos) {
      ++n.login;
    } else if (m == "GET" && t.starts_with("/endCustomer/details/")) {
      ++n.customerPages;
    } else if (m == "GET" && t.starts_with("/order/subscriptions/endCustomerIds/")) {
      ++n.subscriptionPages;
    } else if (m == "GET" && t.starts_with(query)) {
      ++n.queries;
    } else if (m == "PATCH" && t.starts_with(sobjects)) {
      ++n.updates;
    } else if (m == "POST" && t.starts_with(sobjects)) {
      ++n.creates;
    } else if (m == "GET" && t.starts_with(sobjects)) {
      ++n.readBacks;
    } else if (m == "PUT" && t.starts_with("/techdata-subs/_doc/")) {
      ++n.indexWrites;
      documents.insert(t);
    } else if (m == "POST" && t == "/teams/connector") {
      ++n.teams;
    } else {
      ++n.other;
    }
  }
  n.distinctDocuments = static_cast<std::int64_t>(documents.size());
  n.connections = static_cast<std::int64_t>(perConnection.size());
  for (auto it = perConnection.begin(); it != perConnection.end(); ++it) {
    if (std::next(it) != perConnection.end() && it->second < keepAliveLimit) {
      ++n.connectionsLeftEarly;
    }
  }
  return n;
}

}  // namespace seatrelay::bench

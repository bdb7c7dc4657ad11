// Sorting the logged requests of one run by method and raw target.
#include "request_counts.h"

#include <iterator>
#include <map>
#include <string>
#include <unordered_set>

namespace seatrelay::bench {
namespace {

// The records of an sObject Collections write body; 0 when it cannot be read.
std::int64_t collectionRecords(const std::string& body) {
  const auto parsed = json::parse(body);
  if (!parsed) return 0;
  const json::Value* records = parsed->find("records");
  const json::Array* array = records == nullptr ? nullptr : records->asArray();
  return array == nullptr ? 0 : static_cast<std::int64_t>(array->size());
}

// The documents of a _bulk body: an action line and a source line each.
std::int64_t bulkDocuments(std::string_view body) {
  std::int64_t lines = 0;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    if (end > start) ++lines;
    start = end + 1;
  }
  return lines / 2;
}

bool isSalesforcePath(std::string_view target) {
  return target.starts_with("/services/") || target.starts_with("//services/");
}

}  // namespace

RequestCounts countRequests(const std::vector<sandbox::LoggedRequest>& log,
                            std::string_view dataPath, std::string_view objectName,
                            std::int64_t keepAliveLimit) {
  const std::string sobjects = std::string(dataPath) + "sobjects/" + std::string(objectName) + "/";
  const std::string query = std::string(dataPath) + "query";
  const std::string collections = std::string(dataPath) + "composite/sobjects";
  const std::string collectionRead = collections + "/" + std::string(objectName) + "?";
  RequestCounts n;
  std::unordered_set<std::string_view> documents;
  std::map<std::uint64_t, std::int64_t> perConnection;
  for (const sandbox::LoggedRequest& r : log) {
    ++perConnection[r.connection];
    const std::string_view t = r.target;
    const std::string_view m = r.method;
    if (isSalesforcePath(t)) ++n.salesforce;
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
    } else if (m == "POST" && (t == collections || t == collections + "/")) {
      ++n.collectionCreates;
      n.recordsCreated += collectionRecords(r.body);
    } else if (m == "PATCH" && (t == collections || t == collections + "/")) {
      ++n.collectionUpdates;
      n.recordsUpdated += collectionRecords(r.body);
    } else if (m == "GET" && t.starts_with(collectionRead)) {
      ++n.collectionReads;
    } else if (m == "POST" && t == "/_bulk") {
      ++n.indexBulks;
      n.bulkDocuments += bulkDocuments(r.body);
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

// Document index and get operations of the fake Elasticsearch, with its authentication,
// content-type and body checks.
#include "search_service.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "codec.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::size_t kMaxIdBytes = 512;
constexpr std::string_view kRealm = "Basic realm=\"security\" charset=\"UTF-8\"";
constexpr std::string_view kApiKeyChallenge = "ApiKey";

// Elasticsearch's error body: {"error":{"root_cause":[...],"type":..,"reason":..},"status":..}.
void searchError(httplib::Response& response, int status, std::string_view type,
                 const std::string& reason) {
  json::Object cause{{"type", type}, {"reason", reason}};
  json::Object error{{"root_cause", json::Array{cause}}, {"type", type}, {"reason", reason}};
  answerJson(response, status, json::Object{{"error", std::move(error)}, {"status", status}});
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The media type of a Content-Type value: before any ";", blanks trimmed, lower case.
std::string mediaType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
  while (!type.empty() && type.front() == ' ') type.remove_prefix(1);
  return lowerCase(type);
}

}  // namespace

void SearchService::addRoutes(Router& router) {
  const std::string pattern = "/" + scenario_.index + "/_doc/*";
  router.add("PUT", pattern, [this](const Call& call, httplib::Response& r) { put(call, r); });
  router.add("GET", pattern, [this](const Call& call, httplib::Response& r) { get(call, r); });
}

bool SearchService::authorized(const Call& call, httplib::Response& response) const {
  const std::string path(call.path);
  if (call.request.get_header_value_count("Authorization") == 0) {
    searchError(response, 401, "security_exception",
                "missing authentication credentials for REST request [" + path + "]");
  } else {
    const std::string value = call.request.get_header_value("Authorization");
    const bool basic = value.size() > 6 && lowerCase(value.substr(0, 6)) == "basic ";
    const auto credentials = basic ? base64Decode(value.substr(6)) : std::nullopt;
    const bool apiKey = !scenario_.apiKey.empty() && value.size() > 7 &&
                        lowerCase(value.substr(0, 7)) == "apikey " &&
                        value.substr(7) == scenario_.apiKey;
    if (call.request.get_header_value_count("Authorization") == 1 &&
        ((credentials && *credentials == scenario_.user + ":" + scenario_.password) || apiKey)) {
      return true;
    }
    searchError(response, 401, "security_exception",
                "unable to authenticate user for REST request [" + path + "]");
  }
  response.set_header("WWW-Authenticate", std::string(kRealm));
  if (!scenario_.apiKey.empty()) {
    response.set_header("WWW-Authenticate", std::string(kApiKeyChallenge));
  }
  return false;
}

void SearchService::put(const Call& call, httplib::Response& response) {
  if (!authorized(call, response)) return;
  const std::string& id = call.captures[0];
  if (id.empty()) {
    return answerJson(
        response, 405,
        json::Object{{"error", "Incorrect HTTP method for uri [" + std::string(call.path) +
                                   "] and method [PUT], allowed: [POST]"},
                     {"status", 405}});
  }
  const std::string type = call.request.get_header_value("Content-Type");
  if (mediaType(type) != "application/json") {
    return answerJson(response, 406,
                      json::Object{{"error", "Content-Type header [" + type + "] is not supported"},
                                   {"status", 406}});
  }
  if (id.size() > kMaxIdBytes) {
    return searchError(response, 400, "action_request_validation_exception",
                       "Validation Failed: 1: id is too long, must be no longer than 512 bytes "
                       "but was: " +
                           std::to_string(id.size()) + ";");
  }
  const auto body = json::parse(call.request.body);
  if (!body || body->asObject() == nullptr) {
    return searchError(response, 400, "mapper_parsing_exception", "failed to parse");
  }
  const StoredDocument stored = documents_.put(id, call.request.body);
  const bool created = stored.version == 1;
  if (created) response.set_header("Location", std::string(call.path));
  answerJson(response, created ? 201 : 200,
             json::Object{{"_index", scenario_.index},
                          {"_id", stored.id},
                          {"_version", json::Value(stored.version)},
                          {"result", created ? "created" : "updated"},
                          {"_shards", json::Object{{"total", 2}, {"successful", 1}, {"failed", 0}}},
                          {"_seq_no", json::Value(stored.seqNo)},
                          {"_primary_term", 1}});
}

void SearchService::get(const Call& call, httplib::Response& response) const {
  if (!authorized(call, response)) return;
  const auto document = documents_.get(call.captures[0]);
  if (!document) {
    return answerJson(
        response, 404,
        json::Object{{"_index", scenario_.index}, {"_id", call.captures[0]}, {"found", false}});
  }
  answerJsonText(response, 200, documentJson(*document));
}

std::string SearchService::documentJson(const StoredDocument& document) const {
  std::string text = json::write(json::Object{{"_index", scenario_.index},
                                              {"_id", document.id},
                                              {"_version", json::Value(document.version)},
                                              {"_seq_no", json::Value(document.seqNo)},
                                              {"_primary_term", 1},
                                              {"found", true}});
  text.pop_back();  // the closing brace; the source follows as the last member
  text += ",\"_source\":";
  text += document.source;
  text += '}';
  return text;
}

}  // namespace seatrelay::sandbox

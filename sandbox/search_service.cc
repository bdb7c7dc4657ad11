// The fake Elasticsearch's routes and what every route shares (the size limit, the answer's
// headers, authentication, privileges, the body's type), and the single-document routes:
// PUT/POST /{index}/_doc/{id}, POST /{index}/_doc, PUT/POST /{index}/_create/{id}, GET
// /{index}/_doc/{id}.
#include "search_service.h"

#include <algorithm>
#include <cctype>

#include "codec.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::size_t kMaxIDBytes = 512;
constexpr std::size_t kGeneratedIDBytes = 15;  // 20 base64url characters, as Elasticsearch's
constexpr std::string_view kRealm = "Basic realm=\"security\" charset=\"UTF-8\"";
constexpr std::string_view kApiKeyChallenge = "ApiKey";
constexpr std::string_view kBase64url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

json::Object writeAnswer(const std::string& index, const StoredDocument& stored, bool created) {
  return json::Object{{"_index", index},
                      {"_id", stored.id},
                      {"_version", json::Value(stored.version)},
                      {"result", created ? "created" : "updated"},
                      {"_shards", json::Object{{"total", 2}, {"successful", 1}, {"failed", 0}}},
                      {"_seq_no", json::Value(stored.seqNo)},
                      {"_primary_term", 1}};
}

}  // namespace

SearchService::SearchService(SearchScenario scenario)
    : scenario_(std::move(scenario)),
      index_(scenario_.index, scenario_.enforceMapping, templates_) {
  setItemFaults(scenario_.itemFaults);
  setRejectedShare(scenario_.rejectedShare);
  installScenarioTemplates();
}

void SearchService::installScenarioTemplates() {
  for (const auto& [name, body] : scenario_.templates) (void)templates_.put(name, body, false);
}

void SearchService::addRoutes(Router& router) {
  const std::string index = "/" + scenario_.index;
  route(router, "GET", "/", &SearchService::info);
  route(router, "GET", index, &SearchService::getIndex);
  route(router, "DELETE", index, &SearchService::deleteIndex);
  route(router, "GET", index + "/_mapping", &SearchService::getMapping);
  route(router, "PUT", index + "/_doc/*", &SearchService::putDocument);
  route(router, "POST", index + "/_doc/*", &SearchService::putDocument);
  route(router, "POST", index + "/_doc", &SearchService::postDocument);
  route(router, "GET", index + "/_doc/*", &SearchService::getDocument);
  for (const char* method : {"PUT", "POST"}) {
    route(router, method, index + "/_create/*", &SearchService::createDocument);
    route(router, method, "/_bulk", &SearchService::bulk);
    route(router, method, index + "/_bulk", &SearchService::bulk);
    route(router, method, "/_index_template/*", &SearchService::putTemplate);
  }
  route(router, "GET", "/_index_template", &SearchService::getTemplates);
  route(router, "GET", "/_index_template/*", &SearchService::getTemplates);
  route(router, "DELETE", "/_index_template/*", &SearchService::deleteTemplate);
  for (const char* method : {"GET", "POST"}) {
    route(router, method, index + "/_search", &SearchService::search);
    route(router, method, "/_search/scroll", &SearchService::scroll);
  }
  route(router, "DELETE", "/_search/scroll", &SearchService::clearScroll);
  route(router, "GET", "/_security/user/_has_privileges", &SearchService::hasPrivileges);
  route(router, "POST", "/_security/user/_has_privileges", &SearchService::hasPrivileges);
}

void SearchService::route(Router& router, std::string method, const std::string& pattern,
                          Handler handler) {
  router.add(std::move(method), pattern, [this, handler](const Call& call, httplib::Response& r) {
    if (call.request.body.size() > scenario_.maxContentLength) {
      r.status = 413;  // as Elasticsearch's HTTP layer answers: no body
      return;
    }
    (this->*handler)(call, r);
    r.set_header("X-Elastic-Product", "Elasticsearch");
    const MediaFlavour flavour = answerFlavour(call.request);
    if (flavour == MediaFlavour::Compatible &&
        r.get_header_value("Content-Type").rfind("application/json", 0) == 0) {
      r.headers.erase("Content-Type");
      r.set_header("Content-Type", answerContentType(flavour));
    }
  });
}

void SearchService::setItemFaults(std::vector<BulkItemFault> faults) {
  std::lock_guard lock(faultsMutex_);
  itemFaults_.clear();
  for (BulkItemFault& fault : faults) itemFaults_.emplace_back(std::move(fault), 0);
}

void SearchService::addItemFault(BulkItemFault fault) {
  std::lock_guard lock(faultsMutex_);
  itemFaults_.emplace_back(std::move(fault), 0);
}

void SearchService::setRejectedShare(double share) {
  std::lock_guard lock(faultsMutex_);
  rejectedShare_ = share;
  bulkItems_ = 0;
}

void SearchService::reset() {
  index_.drop();
  templates_.clear();
  installScenarioTemplates();
  std::lock_guard lock(faultsMutex_);
  for (auto& [fault, fired] : itemFaults_) fired = 0;
  bulkItems_ = 0;
}

std::optional<Principal> SearchService::authenticate(const Call& call,
                                                     httplib::Response& response) const {
  const std::string path(call.path);
  if (call.request.get_header_value_count("Authorization") == 0) {
    answerFailure(response, searchFailure(401, "security_exception",
                                          "missing authentication credentials for REST request [" +
                                              path + "]"));
  } else {
    const std::string value = call.request.get_header_value("Authorization");
    const bool basic = value.size() > 6 && lowerCase(value.substr(0, 6)) == "basic ";
    const auto credentials = basic ? base64Decode(value.substr(6)) : std::nullopt;
    const bool apiKey = !scenario_.apiKey.empty() && value.size() > 7 &&
                        lowerCase(value.substr(0, 7)) == "apikey " &&
                        value.substr(7) == scenario_.apiKey;
    const bool single = call.request.get_header_value_count("Authorization") == 1;
    if (single && credentials && *credentials == scenario_.user + ":" + scenario_.password) {
      return Principal{scenario_.user, ""};
    }
    if (single && apiKey) {
      const std::string decoded = base64Decode(scenario_.apiKey).value_or("");
      return Principal{scenario_.user, decoded.substr(0, decoded.find(':'))};
    }
    answerFailure(response,
                  searchFailure(401, "security_exception",
                                "unable to authenticate user for REST request [" + path + "]"));
  }
  response.set_header("WWW-Authenticate", std::string(kRealm));
  if (!scenario_.apiKey.empty()) {
    response.set_header("WWW-Authenticate", std::string(kApiKeyChallenge));
  }
  return std::nullopt;
}

bool SearchService::permitted(const Principal& who, std::string_view privilege,
                              std::string_view action, std::string_view grantedBy,
                              httplib::Response& response) const {
  if (grants(scenario_.privileges, privilege)) return true;
  answerFailure(response, unauthorized(action, who, scenario_.index, grantedBy));
  return false;
}

std::optional<BodyMedia> SearchService::acceptedBody(const Call& call, bool ndjson,
                                                     httplib::Response& response) const {
  const std::string type = call.request.get_header_value("Content-Type");
  const std::optional<BodyMedia> media = bodyMedia(type);
  if (media && (ndjson || !media->ndjson)) return media;
  answerJson(response, 406,
             json::Object{{"error", "Content-Type header [" + type + "] is not supported"},
                          {"status", 406}});
  return std::nullopt;
}

std::string SearchService::generatedID() {
  std::uint64_t number = generatedIds_.fetch_add(1) + 1;
  std::string bytes = "sandbox";
  for (int shift = 56; shift >= 0; shift -= 8) bytes += static_cast<char>((number >> shift) & 0xFF);
  std::string id;
  for (std::size_t i = 0; i < kGeneratedIDBytes; i += 3) {
    const auto byte = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + k]));
    };
    const std::uint32_t triple = byte(0) << 16 | byte(1) << 8 | byte(2);
    for (int shift = 18; shift >= 0; shift -= 6) id += kBase64url[(triple >> shift) & 0x3F];
  }
  return id;
}

void SearchService::putDocument(const Call& call, httplib::Response& response) {
  const std::string& id = call.captures[0];
  if (id.empty() && call.request.method == "POST") return postDocument(call, response);
  const std::optional<Principal> who = authenticate(call, response);
  if (!who) return;
  if (id.empty()) {
    return answerJson(
        response, 405,
        json::Object{{"error", "Incorrect HTTP method for uri [" + std::string(call.path) +
                                   "] and method [PUT], allowed: [POST]"},
                     {"status", 405}});
  }
  writeDocument(call, *who, id, SearchIndex::WriteMode::Index, response);
}

void SearchService::postDocument(const Call& call, httplib::Response& response) {
  if (const std::optional<Principal> who = authenticate(call, response)) {
    writeDocument(call, *who, generatedID(), SearchIndex::WriteMode::Create, response);
  }
}

void SearchService::createDocument(const Call& call, httplib::Response& response) {
  if (const std::optional<Principal> who = authenticate(call, response)) {
    writeDocument(call, *who, call.captures[0], SearchIndex::WriteMode::Create, response);
  }
}

void SearchService::writeDocument(const Call& call, const Principal& who, std::string id,
                                  SearchIndex::WriteMode mode, httplib::Response& response) {
  if (!acceptedBody(call, false, response)) return;
  if (id.size() > kMaxIDBytes) {
    return answerFailure(response, searchFailure(400, "action_request_validation_exception",
                                                 "Validation Failed: 1: id is too long, must be no "
                                                 "longer than 512 bytes but was: " +
                                                     std::to_string(id.size()) + ";"));
  }
  const bool create = mode == SearchIndex::WriteMode::Create;
  if (!index_.exists() && !permitted(who, "auto_configure", "indices:admin/auto_create",
                                     "auto_configure,create_index,manage,all", response)) {
    return;
  }
  if (!permitted(who, create ? "create_doc" : "index", "indices:data/write/index",
                 create ? "create_doc,create,index,write,all" : "index,write,all", response)) {
    return;
  }
  const auto body = json::parse(call.request.body);
  if (!body || body->asObject() == nullptr) {
    return answerFailure(response,
                         searchFailure(400, "mapper_parsing_exception", "failed to parse"));
  }
  SearchIndex::Written written = index_.write(id, call.request.body, *body, mode);
  if (written.failure) return answerFailure(response, *written.failure);
  const bool created = written.created;
  if (created) {
    const std::string location = call.captures.empty() || call.captures[0].empty()
                                     ? "/" + scenario_.index + "/_doc/" + written.document.id
                                     : std::string(call.path);
    response.set_header("Location", location);
  }
  answerJson(response, created ? 201 : 200,
             writeAnswer(scenario_.index, written.document, created));
}

void SearchService::getDocument(const Call& call, httplib::Response& response) {
  const std::optional<Principal> who = authenticate(call, response);
  if (!who || !permitted(*who, "read", "indices:data/read/get", "read,all", response)) return;
  if (!index_.exists()) return answerFailure(response, indexNotFound(scenario_.index));
  const auto document = index_.documents().get(call.captures[0]);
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

// The fake Salesforce. Queries understand the one form the program sends (soql.h); refusals
// use Salesforce's error bodies ([{"message":...,"errorCode":...}] for REST, a SOAP fault for
// the login, {"error":...,"error_description":...} for the token endpoint).
#include "salesforce_service.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "salesforce_login.h"
#include "salesforce_oauth.h"
#include "soql.h"

namespace seatrelay::sandbox {
namespace {

// Fields a client may not set: Salesforce answers INVALID_FIELD_FOR_INSERT_UPDATE.
constexpr std::array<std::string_view, 8> kNotWritable = {"Id",
                                                          "Name",
                                                          "CreatedDate",
                                                          "LastModifiedDate",
                                                          "SystemModstamp",
                                                          "CreatedById",
                                                          "LastModifiedById",
                                                          "IsDeleted"};

void refuse(httplib::Response& response, int status, std::string_view code,
            std::string_view message) {
  answerJson(response, status,
             json::Array{json::Object{{"message", message}, {"errorCode", code}}});
}

const json::Value* fieldOf(const json::Object& record, std::string_view name) {
  for (const auto& [fieldName, value] : record) {
    if (fieldName == name) return &value;
  }
  return nullptr;
}

void setField(json::Object& record, std::string_view name, json::Value value) {
  for (auto& [fieldName, fieldValue] : record) {
    if (fieldName == name) {
      fieldValue = std::move(value);
      return;
    }
  }
  record.emplace_back(std::string(name), std::move(value));
}

std::string textOf(const json::Object& record, std::string_view name) {
  const json::Value* value = fieldOf(record, name);
  return value == nullptr ? std::string() : value->text();
}

json::Value attributes(std::string_view object, std::string_view version, std::string_view id) {
  return json::Object{{"type", object},
                      {"url", "/services/data/" + std::string(version) + "/sobjects/" +
                                  std::string(object) + "/" + std::string(id)}};
}

// The body of a create or an update: a JSON object without fields the client may not set.
std::optional<json::Object> writableFields(const Call& call, httplib::Response& response) {
  const std::string type = call.request.get_header_value("Content-Type");
  if (!type.starts_with("application/json")) {
    refuse(response, 415, "UNSUPPORTED_MEDIA_TYPE",
           "Content-Type header specified in HTTP request is not supported: " + type);
    return std::nullopt;
  }
  auto body = json::parse(call.request.body);
  if (!body || body->asObject() == nullptr) {
    refuse(response, 400, "JSON_PARSER_ERROR", "The request body is not a JSON object");
    return std::nullopt;
  }
  for (const auto& [name, value] : *body->asObject()) {
    if (std::find(kNotWritable.begin(), kNotWritable.end(), name) != kNotWritable.end()) {
      refuse(response, 400, "INVALID_FIELD_FOR_INSERT_UPDATE",
             "Unable to create/update fields: " + name +
                 ". Please check the security settings of this field and verify that it is "
                 "read/write for your profile or permission set.");
      return std::nullopt;
    }
  }
  json::Object fields = std::move(*body->asObject());
  std::erase_if(fields, [](const auto& member) { return member.first == "attributes"; });
  return fields;
}

}  // namespace

SalesforceService::SalesforceService(SalesforceScenario scenario,
                                     std::function<std::string()> baseUrl)
    : scenario_(std::move(scenario)),
      baseUrl_(std::move(baseUrl)),
      latestToken_(scenario_.sessionId) {
  setRecords(std::move(scenario_.records));
}

void SalesforceService::addRoutes(Router& router) {
  const auto route = [&](std::string method, std::string_view pattern, auto member) {
    router.add(std::move(method), pattern, [this, member](const Call& call, httplib::Response& r) {
      (this->*member)(call, r);
    });
  };
  route("POST", "/services/Soap/u/*", &SalesforceService::login);
  route("POST", "//services/Soap/u/*", &SalesforceService::login);
  route("POST", "/services/oauth2/token", &SalesforceService::token);
  route("POST", "//services/oauth2/token", &SalesforceService::token);
  route("GET", "/services/data/*/query", &SalesforceService::query);
  route("GET", "/services/data/*/query/*", &SalesforceService::queryMore);
  route("POST", "/services/data/*/sobjects/*", &SalesforceService::create);
  route("POST", "/services/data/*/sobjects/*/", &SalesforceService::create);
  route("GET", "/services/data/*/sobjects/*/*", &SalesforceService::read);
  route("PATCH", "/services/data/*/sobjects/*/*", &SalesforceService::update);
}

void SalesforceService::login(const Call& call, httplib::Response& response) {
  const std::optional<LoginCredentials> credentials = readLoginRequest(call.request.body);
  response.status = 500;
  response.set_header("Content-Type", "text/xml; charset=utf-8");
  if (!credentials) {
    response.body = loginFaultBody("INVALID_REQUEST", "the body is not a SOAP login request");
    return;
  }
  if (credentials->username != scenario_.user ||
      credentials->password != scenario_.password + scenario_.securityToken) {
    response.body = loginFaultBody(
        "INVALID_LOGIN", "Invalid username, password, security token; or user locked out.");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    latestToken_ = scenario_.sessionId;
    sessionEnded_ = false;
  }
  response.status = 200;
  response.body = loginAnswerBody(scenario_, baseUrl_() + "/services/Soap/", call.captures.at(0));
}

void SalesforceService::token(const Call& call, httplib::Response& response) {
  const std::string instanceUrl = baseUrl_();
  const std::string& audience =
      scenario_.oauth.jwtAudience.empty() ? instanceUrl : scenario_.oauth.jwtAudience;
  const auto now = std::chrono::system_clock::now();
  if (const auto refusal = checkTokenRequest(call.request, scenario_, audience, now)) {
    return answerOAuthRefusal(response, *refusal);
  }
  std::string token;
  {
    std::lock_guard lock(mutex_);
    token = scenario_.sessionId + "-" + std::to_string(++grants_);
    latestToken_ = token;
    sessionEnded_ = false;
  }
  answerTokenGranted(response, scenario_, token, instanceUrl, now);
}

bool SalesforceService::admitted(const Call& call, httplib::Response& response,
                                 bool withObject) const {
  bool accepted = false;
  {
    std::lock_guard lock(mutex_);
    accepted = !sessionEnded_ &&
               call.request.get_header_value("Authorization") == "Bearer " + latestToken_;
  }
  if (!accepted) {
    refuse(response, 401, "INVALID_SESSION_ID", "Session expired or invalid");
    return false;
  }
  if (!call.captures.at(0).starts_with("v")) {
    refuse(response, 404, "NOT_FOUND", "The requested resource does not exist");
    return false;
  }
  if (withObject && call.captures.at(1) != scenario_.objectName) {
    refuse(response, 404, "NOT_FOUND", "The requested resource does not exist");
    return false;
  }
  return true;
}

void SalesforceService::query(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, false)) return;
  const std::optional<Soql> soql = parseSoql(call.request.get_param_value("q"));
  if (!soql) return refuse(response, 400, "MALFORMED_QUERY", "unexpected token in the query");
  if (soql->object != scenario_.objectName) {
    return refuse(response, 400, "INVALID_TYPE",
                  "sObject type '" + soql->object + "' is not supported.");
  }
  const std::string& version = call.captures.at(0);
  std::lock_guard lock(mutex_);
  std::vector<json::Value> results;
  for (const json::Object& record : records_) {
    json::Object row{{"attributes", attributes(soql->object, version, textOf(record, "Id"))}};
    for (const std::string& field : soql->fields) {
      const json::Value* value = fieldOf(record, field);
      row.emplace_back(field, value == nullptr ? json::Value() : *value);
    }
    results.emplace_back(std::move(row));
  }
  char locator[32];
  std::snprintf(locator, sizeof locator, "01gsb%010llu",
                static_cast<unsigned long long>(nextLocator_++));
  cursors_[locator] = std::move(results);
  answerBatch(response, version, locator, 0);
}

void SalesforceService::queryMore(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, false)) return;
  const std::string& cursor = call.captures.at(1);
  const std::size_t dash = cursor.rfind('-');
  std::size_t offset = 0;
  std::lock_guard lock(mutex_);
  if (dash != std::string::npos) {
    const auto [end, ec] =
        std::from_chars(cursor.data() + dash + 1, cursor.data() + cursor.size(), offset);
    if (ec == std::errc() && end == cursor.data() + cursor.size() &&
        cursors_.contains(cursor.substr(0, dash)) &&
        offset < cursors_[cursor.substr(0, dash)].size()) {
      return answerBatch(response, call.captures.at(0), cursor.substr(0, dash), offset);
    }
  }
  refuse(response, 400, "INVALID_QUERY_LOCATOR", "invalid query locator");
}

void SalesforceService::answerBatch(httplib::Response& response, const std::string& version,
                                    const std::string& locator, std::size_t offset) {
  const std::vector<json::Value>& results = cursors_[locator];
  const std::size_t end =
      std::min(results.size(), offset + static_cast<std::size_t>(scenario_.batchSize));
  json::Object answer{{"totalSize", static_cast<std::int64_t>(results.size())},
                      {"done", end == results.size()}};
  if (end < results.size()) {
    answer.emplace_back("nextRecordsUrl", "/services/data/" + version + "/query/" + locator + "-" +
                                              std::to_string(end));
  }
  answer.emplace_back("records", json::Array(results.begin() + static_cast<std::ptrdiff_t>(offset),
                                             results.begin() + static_cast<std::ptrdiff_t>(end)));
  answerJson(response, 200, answer);
  if (end == results.size()) cursors_.erase(locator);
}

void SalesforceService::create(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true)) return;
  std::optional<json::Object> fields = writableFields(call, response);
  if (!fields) return;
  std::lock_guard lock(mutex_);
  const json::Object& record = store(std::move(*fields));
  answerJson(
      response, 201,
      json::Object{{"id", textOf(record, "Id")}, {"success", true}, {"errors", json::Array{}}});
}

void SalesforceService::read(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true)) return;
  std::lock_guard lock(mutex_);
  if (json::Object* record = findById(call.captures.at(2))) {
    json::Object answer{
        {"attributes", attributes(scenario_.objectName, call.captures.at(0), call.captures.at(2))}};
    answer.insert(answer.end(), record->begin(), record->end());
    return answerJson(response, 200, answer);
  }
  refuse(response, 404, "NOT_FOUND", "The requested resource does not exist");
}

void SalesforceService::update(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true)) return;
  std::optional<json::Object> fields = writableFields(call, response);
  if (!fields) return;
  std::lock_guard lock(mutex_);
  if (json::Object* record = findById(call.captures.at(2))) {
    for (auto& [name, value] : *fields) setField(*record, name, std::move(value));
    response.status = 204;
    return;
  }
  refuse(response, 404, "NOT_FOUND", "The requested resource does not exist");
}

json::Object& SalesforceService::store(json::Object fields) {
  const std::uint64_t number = nextNumber_++;
  char id[24];
  char name[24];
  std::snprintf(id, sizeof id, "a0Xsb%010lluAAA", static_cast<unsigned long long>(number));
  std::snprintf(name, sizeof name, "LIC-%06llu", static_cast<unsigned long long>(number));
  json::Object record{{"Id", textOf(fields, "Id").empty() ? id : textOf(fields, "Id")},
                      {"Name", textOf(fields, "Name").empty() ? name : textOf(fields, "Name")}};
  for (auto& member : fields) {
    if (member.first != "Id" && member.first != "Name") record.push_back(std::move(member));
  }
  indexById_.emplace(textOf(record, "Id"), records_.size());
  records_.push_back(std::move(record));
  return records_.back();
}

json::Object* SalesforceService::findById(const std::string& id) {
  const auto found = indexById_.find(id);
  return found == indexById_.end() ? nullptr : &records_[found->second];
}

std::vector<json::Object> SalesforceService::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void SalesforceService::setRecords(std::vector<json::Object> records) {
  std::lock_guard lock(mutex_);
  records_.clear();
  indexById_.clear();
  cursors_.clear();
  nextNumber_ = 1;
  for (json::Object& record : records) store(std::move(record));
}

void SalesforceService::endSessions() {
  std::lock_guard lock(mutex_);
  sessionEnded_ = true;
}

std::string SalesforceService::latestToken() const {
  std::lock_guard lock(mutex_);
  return latestToken_;
}

void SalesforceService::setBatchSize(std::int64_t batchSize) {
  std::lock_guard lock(mutex_);
  scenario_.batchSize = batchSize;
}

}  // namespace seatrelay::sandbox

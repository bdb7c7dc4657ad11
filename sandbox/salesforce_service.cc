// The fake Salesforce's session, query and record store. Queries understand the one form the
// program sends (soql.h); refusals use Salesforce's error bodies ([{"message":...,"errorCode":...}]
// for REST, a SOAP fault for the login, {"error":...,"error_description":...} for the token
// endpoint). The sObject resources are in salesforce_sobjects.cc and salesforce_collections.cc.
#include "salesforce_service.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "api_versions.h"
#include "field_values.h"
#include "salesforce_login.h"
#include "salesforce_oauth.h"
#include "salesforce_rest.h"
#include "soql.h"

namespace seatrelay::sandbox {
namespace {

void refuse(httplib::Response& response, int status, std::string_view code,
            std::string_view message) {
  answerError(response, RestError{status, std::string(code), std::string(message), {}});
}

json::Value attributes(std::string_view object, std::string_view version, std::string_view id) {
  return json::Object{{"type", object},
                      {"url", "/services/data/" + std::string(version) + "/sobjects/" +
                                  std::string(object) + "/" + std::string(id)}};
}

// The INVALID_FIELD message of a query naming no field of the object: the query with a caret
// under the field, its place, then what is wrong.
std::string badQueryField(const std::string& query, std::size_t offset, std::string_view field,
                          std::string_view object) {
  return "\n" + query + "\n" + std::string(offset, ' ') +
         "^\nERROR at Row:1:Column:" + std::to_string(offset + 1) + "\n" +
         noSuchColumnOnEntity(field, object);
}

}  // namespace

SalesforceService::SalesforceService(SalesforceScenario scenario,
                                     std::function<std::string()> baseURL)
    : scenario_(std::move(scenario)),
      baseURL_(std::move(baseURL)),
      latestToken_(scenario_.sessionID),
      apiUsed_(scenario_.apiUsed),
      apiMax_(scenario_.apiMax) {
  for (const auto& [name, type] : scenario_.extraFields) {
    fields_.add(name, kindOfType(type) ? type : "string");
  }
  setRecords(std::move(scenario_.records));
  itemFaults_.set(std::move(scenario_.itemFaults));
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
  route("GET", "/services/data/*/sobjects/*/describe", &SalesforceService::describe);
  route("GET", "/services/data/*/sobjects/*/*", &SalesforceService::read);
  route("PATCH", "/services/data/*/sobjects/*/*", &SalesforceService::update);
  route("POST", "/services/data/*/composite/sobjects", &SalesforceService::createMany);
  route("POST", "/services/data/*/composite/sobjects/", &SalesforceService::createMany);
  route("PATCH", "/services/data/*/composite/sobjects", &SalesforceService::updateMany);
  route("PATCH", "/services/data/*/composite/sobjects/", &SalesforceService::updateMany);
  route("GET", "/services/data/*/composite/sobjects/*", &SalesforceService::retrieveMany);
  route("POST", "/services/data/*/composite/sobjects/*", &SalesforceService::retrieveMany);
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
    latestToken_ = scenario_.sessionID;
    sessionEnded_ = false;
  }
  response.status = 200;
  response.body = loginAnswerBody(scenario_, baseURL_() + "/services/Soap/", call.captures.at(0));
}

void SalesforceService::token(const Call& call, httplib::Response& response) {
  const std::string instanceURL = baseURL_();
  const auto now = std::chrono::system_clock::now();
  if (const auto refusal = checkTokenRequest(call.request, scenario_, now)) {
    return answerOAuthRefusal(response, *refusal);
  }
  std::string token;
  {
    std::lock_guard lock(mutex_);
    token = scenario_.sessionID + "-" + std::to_string(++grants_);
    latestToken_ = token;
    sessionEnded_ = false;
  }
  answerTokenGranted(response, scenario_, token, instanceURL, now);
}

bool SalesforceService::admitted(const Call& call, httplib::Response& response, bool withObject,
                                 bool collections) const {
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
  const ApiVersion version = apiVersionOf(call.captures.at(0));
  if (version == ApiVersion::Retired) {
    refuse(response, 410, "GONE", "The requested resource is no longer available");
    return false;
  }
  if (version == ApiVersion::Unknown || (collections && !hasCollections(call.captures.at(0)))) {
    refuse(response, 404, "NOT_FOUND", "The requested resource does not exist");
    return false;
  }
  if (withObject && call.captures.at(1) != scenario_.objectName) {
    refuse(response, 404, "NOT_FOUND", "The requested resource does not exist");
    return false;
  }
  return countCall(response);
}

bool SalesforceService::countCall(httplib::Response& response) const {
  std::int64_t used = 0;
  std::int64_t max = 0;
  bool spent = false;
  {
    std::lock_guard lock(mutex_);
    max = apiMax_;
    if (max == 0) return true;
    spent = apiUsed_ >= max;
    if (!spent) ++apiUsed_;
    used = apiUsed_;
  }
  response.set_header("Sforce-Limit-Info",
                      "api-usage=" + std::to_string(used) + "/" + std::to_string(max));
  if (spent) refuse(response, 403, "REQUEST_LIMIT_EXCEEDED", "TotalRequests Limit exceeded.");
  return !spent;
}

void SalesforceService::setApiUsage(std::int64_t used, std::int64_t max) {
  std::lock_guard lock(mutex_);
  apiUsed_ = used;
  apiMax_ = max;
}

std::pair<std::int64_t, std::int64_t> SalesforceService::apiUsage() const {
  std::lock_guard lock(mutex_);
  return {apiUsed_, apiMax_};
}

void SalesforceService::query(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, false)) return;
  const std::string text = call.request.get_param_value("q");
  const std::optional<Soql> soql = parseSoql(text);
  if (!soql) return refuse(response, 400, "MALFORMED_QUERY", "unexpected token in the query");
  if (soql->object != scenario_.objectName) {
    return refuse(response, 400, "INVALID_TYPE",
                  "sObject type '" + soql->object + "' is not supported.");
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < soql->fields.size(); ++i) {
    const ObjectField* field = fields_.find(soql->fields[i]);
    if (field == nullptr) {
      return refuse(response, 400, "INVALID_FIELD",
                    badQueryField(text, soql->offsets[i], soql->fields[i], soql->object));
    }
    names.push_back(field->name);
  }
  const std::string& version = call.captures.at(0);
  std::lock_guard lock(mutex_);
  std::vector<json::Value> results;
  for (const json::Object& record : records_) {
    if (soql->limit && results.size() == *soql->limit) break;
    results.emplace_back(answerRecord(record, version, &names));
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

json::Object SalesforceService::answerRecord(const json::Object& record, const std::string& version,
                                             const std::vector<std::string>* names) const {
  json::Object answer{
      {"attributes", attributes(scenario_.objectName, version, textOf(record, "Id"))}};
  if (names == nullptr) {
    for (const auto& [name, value] : record) {
      answer.emplace_back(name, answerValue(fields_.find(name), value));
    }
    return answer;
  }
  for (const std::string& name : *names) {
    const json::Value* value = fieldOf(record, name);
    answer.emplace_back(name,
                        value == nullptr ? json::Value() : answerValue(fields_.find(name), *value));
  }
  return answer;
}

json::Object& SalesforceService::store(json::Object fields) {
  const std::uint64_t number = nextNumber_++;
  char id[24];
  char name[24];
  std::snprintf(id, sizeof id, "a0Xsb%010lluAAA", static_cast<unsigned long long>(number));
  std::snprintf(name, sizeof name, "LIC-%06llu", static_cast<unsigned long long>(number));
  for (auto& member : fields) {
    if (const ObjectField* field = fields_.find(member.first)) member.first = field->name;
  }
  json::Object record{{"Id", textOf(fields, "Id").empty() ? id : textOf(fields, "Id")},
                      {"Name", textOf(fields, "Name").empty() ? name : textOf(fields, "Name")}};
  for (auto& member : fields) {
    if (member.first != "Id" && member.first != "Name") record.push_back(std::move(member));
  }
  indexByID_.emplace(textOf(record, "Id"), records_.size());
  records_.push_back(std::move(record));
  return records_.back();
}

json::Object* SalesforceService::findByID(const std::string& id) {
  const auto found = indexByID_.find(id);
  return found == indexByID_.end() ? nullptr : &records_[found->second];
}

std::vector<json::Object> SalesforceService::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void SalesforceService::setRecords(std::vector<json::Object> records) {
  std::lock_guard lock(mutex_);
  records_.clear();
  indexByID_.clear();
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

void SalesforceService::setItemFaults(std::vector<ItemFault> faults) {
  std::lock_guard lock(mutex_);
  itemFaults_.set(std::move(faults));
}

void SalesforceService::addItemFault(ItemFault fault) {
  std::lock_guard lock(mutex_);
  itemFaults_.add(std::move(fault));
}

}  // namespace seatrelay::sandbox

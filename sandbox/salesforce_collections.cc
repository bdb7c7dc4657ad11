// The sObject Collections resources of the served object (API 42.0 on): create and update of up
// to 200 records in one request, each answered by its own result in request order, with or
// without allOrNone; retrieve of up to 2,000 records by id. Collections write to the same record
// store as the one-record resources, so that both ways of writing can be compared on one run.
#include <algorithm>
#include <utility>
#include <variant>

#include "salesforce_rest.h"
#include "salesforce_service.h"

namespace seatrelay::sandbox {
namespace {

// Records one create or update request may carry.
constexpr std::size_t kMaxWriteRecords = 200;
// Ids one retrieve may name.
constexpr std::size_t kMaxRetrieveIds = 2000;
// How deep a record of {"records":[{..}]} sits, for the position of a value in the body text.
constexpr std::size_t kRecordDepth = 3;
// The key prefix of the served object's ids: an id of 15 or 18 letters and digits with it is
// well formed, whether a record holds it or not.
constexpr std::string_view kIDPrefix = "a0X";

struct CollectionWrite {
  bool allOrNone = false;
  std::vector<json::Object> records;  // each as readRecord() gives it
};

RestError tooMany(std::size_t limit) {
  return RestError{400,
                   "EXCEEDED_ID_LIMIT",
                   "record limit reached. cannot submit more than " + std::to_string(limit) +
                       " records into this call",
                   {}};
}

RestError badBody(std::string message) {
  return RestError{400, "JSON_PARSER_ERROR", std::move(message), {}};
}

// The body of a collection create or update, or the refusal of the whole request: not JSON, more
// than 200 records, a record without the served object's type, naming no field or with a value of
// a wrong type.
std::variant<CollectionWrite, RestError> readWrite(const Call& call, const ObjectFields& fields,
                                                   std::string_view objectName) {
  if (auto refusal = mediaTypeRefusal(call.request)) return *refusal;
  auto body = json::parse(call.request.body);
  if (!body || body->asObject() == nullptr) {
    return badBody("The request body is not a JSON object");
  }
  CollectionWrite write;
  if (const json::Value* allOrNone = body->find("allOrNone"); allOrNone && !allOrNone->isNull()) {
    if (allOrNone->asBool() == nullptr) return badBody("allOrNone must be true or false");
    write.allOrNone = *allOrNone->asBool();
  }
  const json::Value* records = body->find("records");
  if (records == nullptr || records->asArray() == nullptr) {
    return badBody("The request body has no records array");
  }
  if (records->asArray()->size() > kMaxWriteRecords) return tooMany(kMaxWriteRecords);
  for (const json::Value& item : *records->asArray()) {
    if (item.asObject() == nullptr) return badBody("Each record must be a JSON object");
    const json::Value* attributes = item.find("attributes");
    const json::Value* type = attributes == nullptr ? nullptr : attributes->find("type");
    if (type == nullptr || type->asString() == nullptr || type->asString()->empty()) {
      return RestError{400, "INVALID_TYPE", "Must send a concrete entity type.", {}};
    }
    if (*type->asString() != objectName) {
      return RestError{
          400, "INVALID_TYPE", "sObject type '" + *type->asString() + "' is not supported.", {}};
    }
    auto record = readRecord(*item.asObject(), fields, objectName,
                             RecordPlace{call.request.body, kRecordDepth, write.records.size()});
    if (auto* refusal = std::get_if<RestError>(&record)) return std::move(*refusal);
    write.records.push_back(std::get<json::Object>(std::move(record)));
  }
  return write;
}

json::Value failure(const RestError& error) {
  return json::Object{{"success", false}, {"errors", json::Array{itemError(error)}}};
}

const RestError kRolledBack{400,
                            "ALL_OR_NONE_OPERATION_ROLLED_BACK",
                            "Record rolled back because not all records were valid and the "
                            "request was using AllOrNone header",
                            {}};

bool wellFormedID(std::string_view id) {
  return (id.size() == 15 || id.size() == 18) && id.starts_with(kIDPrefix) &&
         std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

std::optional<RestError> faultError(const std::optional<ItemFault>& fault) {
  if (!fault) return std::nullopt;
  return RestError{400, fault->statusCode, fault->message, fault->fields};
}

bool anyFailed(const std::vector<std::optional<RestError>>& errors) {
  return std::any_of(errors.begin(), errors.end(), [](const auto& e) { return e.has_value(); });
}

}  // namespace

void SalesforceService::createMany(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, false, true)) return;
  auto body = readWrite(call, fields_, scenario_.objectName);
  if (const auto* refusal = std::get_if<RestError>(&body)) return answerError(response, *refusal);
  CollectionWrite& write = std::get<CollectionWrite>(body);
  std::lock_guard lock(mutex_);
  std::vector<std::optional<RestError>> errors;
  for (const json::Object& record : write.records) {
    const std::optional<RestError> error = fieldOf(record, "Id") != nullptr
                                               ? RestError{400,
                                                           "INVALID_FIELD_FOR_INSERT_UPDATE",
                                                           "cannot specify Id in an insert call",
                                                           {"Id"}}
                                               : readOnlyRefusal(record, fields_);
    const auto fault = itemFaults_.match(WriteOperation::Create, textOf(record, "ExternalId__c"));
    errors.push_back(error ? error : faultError(fault));
  }
  const bool rollBack = write.allOrNone && anyFailed(errors);
  json::Array results;
  for (std::size_t i = 0; i < write.records.size(); ++i) {
    if (errors[i] || rollBack) {
      results.push_back(failure(errors[i] ? *errors[i] : kRolledBack));
      continue;
    }
    const json::Object& stored = store(std::move(write.records[i]));
    results.push_back(
        json::Object{{"id", textOf(stored, "Id")}, {"success", true}, {"errors", json::Array{}}});
  }
  answerJson(response, 200, results);
}

void SalesforceService::updateMany(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, false, true)) return;
  auto body = readWrite(call, fields_, scenario_.objectName);
  if (const auto* refusal = std::get_if<RestError>(&body)) return answerError(response, *refusal);
  CollectionWrite& write = std::get<CollectionWrite>(body);
  std::lock_guard lock(mutex_);
  std::vector<std::optional<RestError>> errors;
  for (const json::Object& sent : write.records) {
    const std::string id = textOf(sent, "Id");
    const json::Object* held = id.empty() ? nullptr : findByID(id);
    std::optional<RestError> error;
    if (id.empty()) {
      error = RestError{400, "MISSING_ARGUMENT", "Id not specified in an update call", {}};
    } else if (held == nullptr && wellFormedID(id)) {
      error = RestError{400, "ENTITY_IS_DELETED", "entity is deleted", {}};
    } else if (held == nullptr) {
      error =
          RestError{400, "MALFORMED_ID", "Record ID: id value of incorrect type: " + id, {"Id"}};
    } else {
      error = readOnlyRefusal(sent, fields_, "Id");
    }
    const json::Value* externalID = fieldOf(sent, "ExternalId__c");
    const auto fault =
        itemFaults_.match(WriteOperation::Update, externalID != nullptr ? externalID->text()
                                                  : held != nullptr ? textOf(*held, "ExternalId__c")
                                                                    : std::string());
    errors.push_back(error ? error : faultError(fault));
  }
  const bool rollBack = write.allOrNone && anyFailed(errors);
  json::Array results;
  for (std::size_t i = 0; i < write.records.size(); ++i) {
    const std::string id = textOf(write.records[i], "Id");
    if (errors[i]) {
      results.push_back(failure(*errors[i]));
      continue;
    }
    if (rollBack) {
      results.push_back(json::Object{
          {"id", id}, {"success", false}, {"errors", json::Array{itemError(kRolledBack)}}});
      continue;
    }
    json::Object* record = findByID(id);
    for (auto& [name, value] : write.records[i]) {
      if (name != "Id") setField(*record, name, std::move(value));
    }
    results.push_back(json::Object{{"id", id}, {"success", true}, {"errors", json::Array{}}});
  }
  answerJson(response, 200, results);
}

void SalesforceService::retrieveMany(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true, true)) return;
  std::vector<std::string> ids = commaList(call.request.get_param_value("ids"));
  std::vector<std::string> names = commaList(call.request.get_param_value("fields"));
  if (call.request.method == "POST") {
    if (auto refusal = mediaTypeRefusal(call.request)) return answerError(response, *refusal);
    const auto body = json::parse(call.request.body);
    const auto strings = [&](std::string_view member, std::vector<std::string>& out) {
      const json::Value* list = body ? body->find(member) : nullptr;
      if (list == nullptr || list->asArray() == nullptr) return false;
      for (const json::Value& item : *list->asArray()) {
        if (item.asString() == nullptr) return false;
        out.push_back(*item.asString());
      }
      return true;
    };
    if (!strings("ids", ids) || !strings("fields", names)) {
      return answerError(response, badBody("The request body needs ids and fields arrays"));
    }
  }
  if (ids.empty() || names.empty()) {
    return answerError(response,
                       RestError{400, "MISSING_ARGUMENT", "ids and fields are required", {}});
  }
  if (ids.size() > kMaxRetrieveIds) return answerError(response, tooMany(kMaxRetrieveIds));
  for (std::string& name : names) {
    const ObjectField* field = fields_.find(name);
    if (field == nullptr) {
      return answerError(
          response,
          RestError{400, "INVALID_FIELD", noSuchColumnOnEntity(name, scenario_.objectName), {}});
    }
    name = field->name;
  }
  std::lock_guard lock(mutex_);
  json::Array records;
  for (const std::string& id : ids) {
    const json::Object* record = findByID(id);
    records.push_back(record == nullptr
                          ? json::Value()
                          : json::Value(answerRecord(*record, call.captures.at(0), &names)));
  }
  answerJson(response, 200, records);
}

}  // namespace seatrelay::sandbox

// The sObject resources of the served object, one record per request: create, read (all the
// fields held, or those of ?fields=), update, and describe with the object's field list.
#include <utility>
#include <variant>

#include "salesforce_rest.h"
#include "salesforce_service.h"

namespace seatrelay::sandbox {
namespace {

const RestError kNotFound{404, "NOT_FOUND", "The requested resource does not exist", {}};

// The fields of a create or update body as they are to be held, or its refusal: a body not
// declared JSON, not a JSON object, naming no field, of a wrong type, or setting a field no
// client may set.
std::variant<json::Object, RestError> writtenFields(const Call& call, const ObjectFields& fields,
                                                    std::string_view objectName) {
  if (auto refusal = mediaTypeRefusal(call.request)) return *refusal;
  auto body = json::parse(call.request.body);
  if (!body || body->asObject() == nullptr) {
    return RestError{400, "JSON_PARSER_ERROR", "The request body is not a JSON object", {}};
  }
  auto record =
      readRecord(*body->asObject(), fields, objectName, RecordPlace{call.request.body, 1, 0});
  if (const auto* fieldsRead = std::get_if<json::Object>(&record)) {
    if (auto refusal = readOnlyRefusal(*fieldsRead, fields)) return *refusal;
  }
  return record;
}

// A field's label as a custom object's describe shows it: the name without "__c", blanks for
// underscores.
std::string labelOf(std::string name) {
  if (name.ends_with("__c")) name.resize(name.size() - 3);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

}  // namespace

void SalesforceService::create(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true)) return;
  auto fields = writtenFields(call, fields_, scenario_.objectName);
  if (const auto* refusal = std::get_if<RestError>(&fields)) return answerError(response, *refusal);
  std::lock_guard lock(mutex_);
  const json::Object& record = store(std::get<json::Object>(std::move(fields)));
  answerJson(
      response, 201,
      json::Object{{"id", textOf(record, "Id")}, {"success", true}, {"errors", json::Array{}}});
}

void SalesforceService::read(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true)) return;
  const bool chosen = call.request.has_param("fields");
  std::vector<std::string> names;
  for (const std::string& name : commaList(call.request.get_param_value("fields"))) {
    const ObjectField* field = fields_.find(name);
    if (field == nullptr) {
      return answerError(
          response,
          RestError{400, "INVALID_FIELD", noSuchColumnOnEntity(name, scenario_.objectName), {}});
    }
    names.push_back(field->name);
  }
  std::lock_guard lock(mutex_);
  if (json::Object* record = findByID(call.captures.at(2))) {
    return answerJson(response, 200,
                      answerRecord(*record, call.captures.at(0), chosen ? &names : nullptr));
  }
  answerError(response, kNotFound);
}

void SalesforceService::update(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true)) return;
  auto fields = writtenFields(call, fields_, scenario_.objectName);
  if (const auto* refusal = std::get_if<RestError>(&fields)) return answerError(response, *refusal);
  std::lock_guard lock(mutex_);
  if (json::Object* record = findByID(call.captures.at(2))) {
    for (auto& [name, value] : std::get<json::Object>(fields)) {
      setField(*record, name, std::move(value));
    }
    response.status = 204;
    return;
  }
  answerError(response, kNotFound);
}

void SalesforceService::describe(const Call& call, httplib::Response& response) {
  if (!admitted(call, response, true)) return;
  json::Array described;
  for (const ObjectField& field : fields_.all()) {
    described.push_back(
        json::Object{{"name", field.name},
                     {"label", labelOf(field.name)},
                     {"type", field.type},
                     {"custom", field.name.ends_with("__c")},
                     {"createable", field.writable},
                     {"updateable", field.writable},
                     {"nillable", field.writable && field.kind != FieldKind::Boolean}});
  }
  answerJson(response, 200,
             json::Object{{"name", scenario_.objectName},
                          {"label", labelOf(scenario_.objectName)},
                          {"custom", true},
                          {"createable", true},
                          {"updateable", true},
                          {"queryable", true},
                          {"fields", std::move(described)}});
}

}  // namespace seatrelay::sandbox

// Strict reading of the scenario file's Salesforce section. Starting records are checked
// against the object's fields as a create body is.
#include "salesforce_scenario.h"

#include <variant>

#include "field_values.h"
#include "object_fields.h"
#include "rsa_keys.h"
#include "scenario_fields.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::int64_t kMaxBatchSize = 2000;
constexpr std::int64_t kMaxApiCalls = std::int64_t{1} << 40;

std::optional<std::string> readOAuth(const json::Value& value, SalesforceOAuthScenario& out) {
  FieldReader fields(value, "salesforce.oauth");
  fields.text("clientId", out.clientID);
  fields.text("clientSecret", out.clientSecret);
  fields.text("jwtPublicKey", out.jwtPublicKey);
  fields.text("jwtAudience", out.jwtAudience);
  if (out.clientID.empty() || out.clientSecret.empty()) {
    fields.fail("clientId and clientSecret must not be empty");
  }
  if (out.jwtAudience.empty()) fields.fail("jwtAudience must not be empty");
  if (!out.jwtPublicKey.empty() && !isRsaPublicKey(out.jwtPublicKey)) {
    fields.fail("jwtPublicKey must be the PEM text of an RSA public key (BEGIN PUBLIC KEY)");
  }
  return fields.finish();
}

std::optional<std::string> readExtraFields(const json::Value& value, SalesforceScenario& out,
                                           ObjectFields& objectFields) {
  const json::Object* members = value.asObject();
  if (members == nullptr) return "salesforce.extraFields: must be an object of field name -> type";
  out.extraFields.clear();
  for (const auto& [name, type] : *members) {
    if (type.asString() == nullptr) {
      return "salesforce.extraFields." + name + ": must be a type name";
    }
    if (auto error = objectFields.add(name, *type.asString())) {
      return "salesforce.extraFields: " + *error;
    }
    out.extraFields.emplace_back(name, *type.asString());
  }
  return std::nullopt;
}

// A starting record's error: a name that is no field, or a value of another type.
std::optional<std::string> checkRecord(const json::Object& record, std::size_t index,
                                       const ObjectFields& objectFields) {
  const std::string where = "salesforce.records[" + std::to_string(index) + "]: ";
  for (const auto& [name, value] : record) {
    const ObjectField* field = objectFields.find(name);
    if (field == nullptr) return where + "\"" + name + "\" is not a field of the object";
    const auto read = readFieldValue(*field, value);
    if (const auto* refusal = std::get_if<std::string>(&read)) {
      return where + name + ": " + *refusal;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readSalesforceScenario(const json::Value& value,
                                                  SalesforceScenario& out) {
  FieldReader fields(value, "salesforce");
  fields.text("user", out.user);
  fields.text("password", out.password);
  fields.text("securityToken", out.securityToken);
  fields.text("sessionId", out.sessionID);
  fields.text("userId", out.userID);
  fields.text("userFullName", out.userFullName);
  fields.text("userEmail", out.userEmail);
  fields.text("objectName", out.objectName);
  fields.integer("batchSize", out.batchSize, 1, kMaxBatchSize);
  fields.integer("apiUsed", out.apiUsed, 0, kMaxApiCalls);
  fields.integer("apiMax", out.apiMax, 0, kMaxApiCalls);
  if (out.sessionID.empty()) fields.fail("sessionId must not be empty");
  ObjectFields objectFields;
  for (const auto& [name, type] : out.extraFields) objectFields.add(name, type);
  if (const json::Value* extra = fields.member("extraFields")) {
    if (auto error = readExtraFields(*extra, out, objectFields)) return error;
  }
  if (const json::Value* records = fields.member("records")) {
    const json::Array* items = records->asArray();
    if (items == nullptr) {
      fields.fail("records must be an array of objects");
    } else {
      out.records.clear();
      for (const json::Value& item : *items) {
        const json::Object* record = item.asObject();
        if (record == nullptr) {
          fields.fail("records must be an array of objects");
          break;
        }
        if (auto error = checkRecord(*record, out.records.size(), objectFields)) return error;
        out.records.push_back(*record);
      }
    }
  }
  if (const json::Value* oauth = fields.member("oauth")) {
    if (auto error = readOAuth(*oauth, out.oauth)) return error;
  }
  if (const json::Value* itemFaults = fields.member("itemFaults")) {
    auto parsed = parseItemFaults(*itemFaults);
    if (!parsed) return parsed.error();
    out.itemFaults = std::move(parsed).value();
  }
  return fields.finish();
}

}  // namespace seatrelay::sandbox

// Strict reading of the scenario file's Salesforce section.
#include "salesforce_scenario.h"

#include "rsa_keys.h"
#include "scenario_fields.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::int64_t kMaxBatchSize = 2000;

std::optional<std::string> readOAuth(const json::Value& value, SalesforceOAuthScenario& out) {
  FieldReader fields(value, "salesforce.oauth");
  fields.text("clientId", out.clientId);
  fields.text("clientSecret", out.clientSecret);
  fields.text("jwtPublicKey", out.jwtPublicKey);
  fields.text("jwtAudience", out.jwtAudience);
  if (out.clientId.empty() || out.clientSecret.empty()) {
    fields.fail("clientId and clientSecret must not be empty");
  }
  if (!out.jwtPublicKey.empty() && !isRsaPublicKey(out.jwtPublicKey)) {
    fields.fail("jwtPublicKey must be the PEM text of an RSA public key (BEGIN PUBLIC KEY)");
  }
  return fields.finish();
}

}  // namespace

std::optional<std::string> readSalesforceScenario(const json::Value& value,
                                                  SalesforceScenario& out) {
  FieldReader fields(value, "salesforce");
  fields.text("user", out.user);
  fields.text("password", out.password);
  fields.text("securityToken", out.securityToken);
  fields.text("sessionId", out.sessionId);
  fields.text("userId", out.userId);
  fields.text("userFullName", out.userFullName);
  fields.text("userEmail", out.userEmail);
  fields.text("objectName", out.objectName);
  fields.integer("batchSize", out.batchSize, 1, kMaxBatchSize);
  if (out.sessionId.empty()) fields.fail("sessionId must not be empty");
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
        out.records.push_back(*record);
      }
    }
  }
  if (const json::Value* oauth = fields.member("oauth")) {
    if (auto error = readOAuth(*oauth, out.oauth)) return error;
  }
  return fields.finish();
}

}  // namespace seatrelay::sandbox

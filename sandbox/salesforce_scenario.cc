// Strict reading of the scenario file's Salesforce section.
#include "salesforce_scenario.h"

#include "scenario_fields.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::int64_t kMaxBatchSize = 2000;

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
  return fields.finish();
}

}  // namespace seatrelay::sandbox

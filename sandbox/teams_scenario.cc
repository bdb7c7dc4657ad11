// Strict reading of the scenario file's Teams section.
#include "teams_scenario.h"

#include "scenario_fields.h"

namespace seatrelay::sandbox {

std::optional<std::string> readTeamsScenario(const json::Value& value, TeamsScenario& out) {
  FieldReader fields(value, "teams");
  fields.text("tenantId", out.tenantID);
  fields.text("clientId", out.clientID);
  fields.text("clientSecret", out.clientSecret);
  fields.text("audience", out.audience);
  fields.integer("expiresIn", out.expiresIn, INT64_MIN, INT64_MAX);
  if (out.tenantID.empty() || out.tenantID.find('/') != std::string::npos) {
    fields.fail("tenantId must be a non-empty name without \"/\"");
  }
  if (out.clientID.empty() || out.clientSecret.empty() || out.audience.empty()) {
    fields.fail("clientId, clientSecret and audience must not be empty");
  }
  return fields.finish();
}

}  // namespace seatrelay::sandbox

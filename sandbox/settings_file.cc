// Values in single quotes, which keep everything as written; a value that holds a single quote
// goes in double quotes with the characters they treat specially escaped.
#include "settings_file.h"

#include <utility>
#include <vector>

namespace seatrelay::sandbox {
namespace {

std::string quoted(const std::string& value) {
  if (value.find('\'') == std::string::npos) return "'" + value + "'";
  std::string out = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"' || c == '$') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string settingsFile(const Scenario& scenario, const std::string& baseURL,
                         const std::string& certificateFile) {
  const std::vector<std::pair<const char*, std::string>> settings = {
      {"TECHDATA_API_URL", baseURL},
      {"TECHDATA_LOGIN_URL", baseURL + "/as/token.oauth2"},
      {"TECHDATA_API_SECRET", scenario.techdata.clientSecret},
      {"TECHDATA_API_SOIN", scenario.techdata.soin},
      {"ELASTICSEARCH_URL", baseURL},
      {"ELASTICSEARCH_INDEX", scenario.search.index},
      {"ELASTICSEARCH_TECHDATA_USER", scenario.search.user},
      {"ELASTICSEARCH_TECHDATA_PASSWORD", scenario.search.password},
      {"SALESFORCE_URL", baseURL},
      {"SALESFORCE_CLIENT_ID", "seatrelay-sandbox"},
      {"SALESFORCE_USER", scenario.salesforce.user},
      {"SALESFORCE_PWD", scenario.salesforce.password},
      {"SALESFORCE_SECURITY_TOKEN", scenario.salesforce.securityToken},
      {"TEAMS_URL", baseURL + "/teams/connector"},
      {"TEAMS_WEBHOOK_KIND", "connector"},
  };
  std::string text = "# seatrelay's settings for the sandbox at " + baseURL +
                     " (written by seatrelay-sandbox --print-env):\n"
                     "#   seatrelay --env-file THIS_FILE --check\n";
  for (const auto& [name, value] : settings) text += std::string(name) + "=" + quoted(value) + "\n";
  if (!certificateFile.empty()) text += "SSL_CERT_FILE=" + quoted(certificateFile) + "\n";
  return text;
}

}  // namespace seatrelay::sandbox

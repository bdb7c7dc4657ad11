// The Salesforce section of a scenario file: the credentials the fake SOAP login and OAuth 2.0
// token endpoint accept, the session id they hand out, the batch size of query answers, the
// licence records it starts with, fields added to the object and item faults of collection
// writes (format in sandbox/README.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "item_faults.h"
#include "platform/json.h"

namespace seatrelay::sandbox {

// The connected app that the OAuth 2.0 token endpoint knows.
struct SalesforceOAuthScenario {
  std::string clientID = "3MVG9sandbox-client-id";  // the consumer key, and the JWT "iss"
  std::string clientSecret = "sandbox-client-secret";
  // PEM text of the RSA public key ("BEGIN PUBLIC KEY") that verifies JWT bearer assertions;
  // empty: every assertion is refused.
  std::string jwtPublicKey;
  // The "aud" an assertion must name: Salesforce takes only its login server
  // (https://login.salesforce.com for a production or developer org, https://test.salesforce.com
  // for a sandbox org) or an Experience Cloud site's address, never a My Domain address.
  std::string jwtAudience = "https://login.salesforce.com";
};

struct SalesforceScenario {
  std::string user = "sandbox@seatrelay.example";
  std::string password = "sandbox-password";
  std::string securityToken = "sandbox-token";
  std::string sessionID = "00Dsb0000000001!sandbox-session";
  std::string userID = "005sb0000000001AAA";
  std::string userFullName = "Sandbox Integration";
  std::string userEmail = "integration@seatrelay.example";
  // The one object the sObject and query resources know.
  std::string objectName = "Licence_Microsoft_365__c";
  // Records per query answer; Salesforce's default is 2000.
  std::int64_t batchSize = 2000;
  // Records present from the start: field name -> value, "Id" and "Name" assigned by the
  // sandbox when absent. The scenario file's records must name fields of the object with values
  // of their types.
  std::vector<json::Object> records;
  SalesforceOAuthScenario oauth;
  // Fields of the object besides the licence object's own (object_fields.h): name -> describe
  // type, one of kindOfType()'s (the scenario file refuses others; from C++ another type is
  // read as "string").
  std::vector<std::pair<std::string, std::string>> extraFields;
  // Records of collection writes refused with a chosen error.
  std::vector<ItemFault> itemFaults;
  // The org's daily API allocation: every REST answer carries Sforce-Limit-Info:
  // api-usage=<used>/<max>, each REST call counted in `used` first; once `used` reaches `max`,
  // calls are refused with 403 REQUEST_LIMIT_EXCEEDED. `max` 0: no header and no limit.
  std::int64_t apiUsed = 0;
  std::int64_t apiMax = 100000;
};

// Reads the "salesforce" member of a scenario file into `out`; the error text, or nothing.
std::optional<std::string> readSalesforceScenario(const json::Value& value,
                                                  SalesforceScenario& out);

}  // namespace seatrelay::sandbox

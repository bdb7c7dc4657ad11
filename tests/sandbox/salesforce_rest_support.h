// Requests to the fake Salesforce's REST routes for the sandbox tests: sent over HTTP with the
// bearer token of the latest sign-in and a JSON body, and sObject Collections bodies for the
// served object.
#pragma once

#include <string>
#include <vector>

#include "sandbox_test_support.h"

namespace seatrelay::sandbox::testing {

inline constexpr const char* kLicenceObject = "Licence_Microsoft_365__c";
inline constexpr const char* kRecordsPath =
    "/services/data/v51.0/sobjects/Licence_Microsoft_365__c/";
inline constexpr const char* kCollectionsPath = "/services/data/v58.0/composite/sobjects";

// The JSON array of the JSON texts `items`.
inline std::string jsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += item;
  }
  out += ']';
  return out;
}

class SalesforceRestTest : public SandboxTest {
 protected:
  struct Answer {
    int status = 0;
    std::string body;
  };

  // Sends `method` ("GET", "POST" or "PATCH") to `target` (already percent-encoded) with the
  // latest sign-in's bearer token and, but for GET, `body` as application/json.
  Answer rest(const std::string& method, const std::string& target, const std::string& body = "") {
    const httplib::Headers headers{
        {"Authorization", "Bearer " + sandbox_->salesforce().latestToken()}};
    const auto c = client();
    const httplib::Result answer =
        method == "GET"    ? c->Get(target.c_str(), headers)
        : method == "POST" ? c->Post(target.c_str(), headers, body, "application/json")
                           : c->Patch(target.c_str(), headers, body, "application/json");
    EXPECT_TRUE(answer) << method << " " << target;
    return answer ? Answer{answer->status, answer->body} : Answer{};
  }

  // A collection write body whose records are the served object's with the members `records`
  // (each the text of JSON members, such as "\"ExternalId__c\":\"A\"").
  static std::string collection(const std::vector<std::string>& records, bool allOrNone = false) {
    std::string body =
        std::string("{\"allOrNone\":") + (allOrNone ? "true" : "false") + ",\"records\":[";
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i > 0) body += ',';
      body += std::string("{\"attributes\":{\"type\":\"") + kLicenceObject + "\"}";
      if (!records[i].empty()) body += "," + records[i];
      body += '}';
    }
    return body + "]}";
  }
};

}  // namespace seatrelay::sandbox::testing

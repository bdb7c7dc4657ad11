// One Salesforce record as the REST API gives and takes it: the object's API name and the
// fields as JSON values in the order they were read or set, and the JSON body that a create or
// an update sends for it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace seatrelay::salesforce::api {

struct SalesforceRecord {
  std::string objectName;  // the object's API name, e.g. "Licence_Microsoft_365__c"
  json::Object fields;     // field API name (exact case) -> value, in insertion order

  // Sets `name` to `value`: replaces the value in place when the field is already there,
  // appends it otherwise.
  void set(std::string_view name, json::Value value);

  // The value of field `name`, or nullptr when the record has no such field.
  const json::Value* field(std::string_view name) const;

  // The field read as text: its value when it is a JSON string; the empty text when it is
  // absent, null, a number, a boolean, an array or an object.
  std::string text(std::string_view name) const;
};

// Fields Salesforce fills itself and refuses in a body; never sent.
inline constexpr std::array<std::string_view, 15> kReadOnlyFields = {
    "LastModifiedDate", "LastReferencedDate", "IsClosed",      "ContactPhone", "CreatedById",
    "CaseNumber",       "ContactFax",         "ContactMobile", "IsDeleted",    "LastViewedDate",
    "SystemModstamp",   "CreatedDate",        "ContactEmail",  "ClosedDate",   "LastModifiedById"};

// The compact JSON body for a create or an update of `record`: its fields in ascending byte
// order of their names, leaving out "Id" (it names the record in the path), "attributes"
// (Salesforce's own metadata) and the read-only fields above. A name set twice is written once.
std::string recordBody(const SalesforceRecord& record);

}  // namespace seatrelay::salesforce::api

// Item faults: one record of an sObject Collections write refused with a chosen error while the
// others go through, so that tests can see how the program meets a refused item among
// accepted ones (a validation rule, a duplicate). A fault names its record by its place among
// all the records that collection requests of that operation sent, or by its ExternalId__c.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "platform/json.h"

namespace seatrelay::sandbox {

enum class WriteOperation { Create, Update };

struct ItemFault {
  WriteOperation operation = WriteOperation::Create;
  // The n-th record (1 = the first) that collection requests of `operation` sent, counted over
  // all of them; 0: the records named by `externalID` instead.
  std::uint64_t nth = 0;
  // With nth 0: every record of `operation` whose ExternalId__c is this (for an update, as sent,
  // or else as held).
  std::string externalID;
  std::string statusCode;  // the item's error, e.g. "FIELD_CUSTOM_VALIDATION_EXCEPTION"
  std::string message;
  std::vector<std::string> fields;  // the item error's "fields"
};

// Reads the "itemFaults" array of a scenario's Salesforce section (format in
// sandbox/README.md).
platform::Expected<std::vector<ItemFault>> parseItemFaults(const json::Value& value);

// The item faults in force with the count of records seen per operation. Not synchronised: its
// owner locks.
class ItemFaultSet {
 public:
  // Replaces the faults and starts the counts again.
  void set(std::vector<ItemFault> faults);
  void add(ItemFault fault);

  // Counts one record of `operation` and returns the first fault that names it, if any.
  std::optional<ItemFault> match(WriteOperation operation, std::string_view externalID);

 private:
  std::vector<ItemFault> faults_;
  std::uint64_t created_ = 0;  // records seen so far, per operation
  std::uint64_t updated_ = 0;
};

}  // namespace seatrelay::sandbox

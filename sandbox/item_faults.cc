// Strict reading of item faults and their matching.
#include "item_faults.h"

#include <utility>

#include "scenario_fields.h"

namespace seatrelay::sandbox {
namespace {

platform::Expected<ItemFault> parseItemFault(const json::Value& value, std::size_t index) {
  FieldReader fields(value, "salesforce.itemFaults[" + std::to_string(index) + "]");
  ItemFault fault;
  std::string operation;
  fields.text("operation", operation);
  if (operation == "update") {
    fault.operation = WriteOperation::Update;
  } else if (operation != "create") {
    fields.fail("operation must be \"create\" or \"update\"");
  }
  std::int64_t nth = 0;
  fields.integer("nth", nth, 0, INT64_MAX);
  fault.nth = static_cast<std::uint64_t>(nth);
  fields.text("externalId", fault.externalID);
  if ((nth == 0) == (fields.member("externalId") == nullptr)) {
    fields.fail("give either nth (from 1) or externalId");
  }
  fields.text("statusCode", fault.statusCode);
  fields.text("message", fault.message);
  if (fault.statusCode.empty()) fields.fail("statusCode must be a non-empty string");
  if (const json::Value* list = fields.member("fields")) {
    bool strings = list->asArray() != nullptr;
    for (std::size_t i = 0; strings && i < list->asArray()->size(); ++i) {
      const std::string* name = (*list->asArray())[i].asString();
      strings = name != nullptr;
      if (strings) fault.fields.push_back(*name);
    }
    if (!strings) fields.fail("fields must be an array of strings");
  }
  if (auto error = fields.finish()) return platform::Error{*error};
  return fault;
}

}  // namespace

platform::Expected<std::vector<ItemFault>> parseItemFaults(const json::Value& value) {
  const json::Array* items = value.asArray();
  if (items == nullptr) return platform::Error{"salesforce.itemFaults: must be an array"};
  std::vector<ItemFault> faults;
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto fault = parseItemFault((*items)[i], i);
    if (!fault) return platform::Error{fault.error()};
    faults.push_back(std::move(fault).value());
  }
  return faults;
}

void ItemFaultSet::set(std::vector<ItemFault> faults) {
  faults_ = std::move(faults);
  created_ = 0;
  updated_ = 0;
}

void ItemFaultSet::add(ItemFault fault) { faults_.push_back(std::move(fault)); }

std::optional<ItemFault> ItemFaultSet::match(WriteOperation operation,
                                             std::string_view externalID) {
  const std::uint64_t seen = operation == WriteOperation::Create ? ++created_ : ++updated_;
  for (const ItemFault& fault : faults_) {
    if (fault.operation != operation) continue;
    if (fault.nth != 0 ? fault.nth == seen : fault.externalID == externalID) return fault;
  }
  return std::nullopt;
}

}  // namespace seatrelay::sandbox

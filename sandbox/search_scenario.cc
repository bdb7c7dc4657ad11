// Strict reading of the scenario file's search-index section.
#include "search_scenario.h"

#include <utility>

#include "index_templates.h"
#include "scenario_fields.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::int64_t kMaxItemPosition = 1'000'000;
constexpr std::int64_t kMaxTimes = 1'000'000;
constexpr std::int64_t kMaxContentBytes = std::int64_t{1} << 40;
constexpr std::int64_t kMinErrorStatus = 400;
constexpr std::int64_t kMaxErrorStatus = 599;

std::optional<std::string> readItemFault(const json::Value& value, const std::string& where,
                                         BulkItemFault& out) {
  FieldReader fields(value, where);
  fields.text("id", out.id);
  std::int64_t nth = 0, times = 0, status = out.status;
  fields.integer("nth", nth, 1, kMaxItemPosition);
  fields.integer("times", times, 0, kMaxTimes);
  fields.integer("status", status, kMinErrorStatus, kMaxErrorStatus);
  fields.text("type", out.type);
  fields.text("reason", out.reason);
  out.nth = static_cast<std::uint64_t>(nth);
  out.times = static_cast<std::uint64_t>(times);
  out.status = static_cast<int>(status);
  if (out.id.empty() && out.nth == 0) fields.fail("needs an id or an nth");
  if (out.type.empty()) fields.fail("type must not be empty");
  return fields.finish();
}

std::optional<std::string> readPrivileges(const json::Value& value, std::vector<std::string>& out) {
  const json::Array* names = value.asArray();
  if (names == nullptr) return "search.privileges: must be an array of privilege names";
  out.clear();
  for (const json::Value& name : *names) {
    if (name.asString() == nullptr) return "search.privileges: must be an array of strings";
    out.push_back(name.text());
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readSearchScenario(const json::Value& value, SearchScenario& out) {
  FieldReader fields(value, "search");
  fields.text("index", out.index);
  fields.text("user", out.user);
  fields.text("password", out.password);
  fields.text("apiKey", out.apiKey);
  fields.boolean("securityApi", out.securityApi);
  fields.boolean("enforceMapping", out.enforceMapping);
  fields.number("rejectedShare", out.rejectedShare, 0.0, 1.0);
  auto limit = static_cast<std::int64_t>(out.maxContentLength);
  fields.integer("maxContentLength", limit, 1, kMaxContentBytes);
  out.maxContentLength = static_cast<std::size_t>(limit);
  if (out.index.empty() || out.index.find('/') != std::string::npos) {
    fields.fail("index must be a non-empty name without \"/\"");
  }
  if (const json::Value* privileges = fields.member("privileges")) {
    if (auto error = readPrivileges(*privileges, out.privileges)) return error;
  }
  if (const json::Value* templates = fields.member("templates")) {
    const json::Object* byName = templates->asObject();
    if (byName == nullptr) return "search.templates: must be an object of template bodies";
    out.templates.clear();
    IndexTemplates check;
    for (const auto& [name, body] : *byName) {
      if (auto refused = check.put(name, body, false)) {
        return "search.templates." + name + ": " + refused->reason;
      }
      out.templates.emplace_back(name, body);
    }
  }
  if (const json::Value* faults = fields.member("itemFaults")) {
    const json::Array* items = faults->asArray();
    if (items == nullptr) return "search.itemFaults: must be an array";
    out.itemFaults.clear();
    for (std::size_t i = 0; i < items->size(); ++i) {
      BulkItemFault fault;
      const std::string where = "search.itemFaults[" + std::to_string(i) + "]";
      if (auto error = readItemFault((*items)[i], where, fault)) return error;
      out.itemFaults.push_back(std::move(fault));
    }
  }
  return fields.finish();
}

}  // namespace seatrelay::sandbox

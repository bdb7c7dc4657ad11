// Capturing and comparing what Salesforce and the index hold after a run.
#include "sandbox_state.h"

#include <utility>

#include "licence_keys.h"
#include "platform/json.h"

namespace seatrelay::bench {
namespace {

constexpr std::string_view kQuantityField = "Quantit__c";

std::string textField(const json::Object& record, std::string_view name) {
  for (const auto& [member, value] : record) {
    if (member == name) return value.text();
  }
  return {};
}

// Adds one difference line, or counts it once `limit` lines are written.
void note(std::vector<std::string>& lines, std::size_t& unshown, std::size_t limit,
          std::string line) {
  if (lines.size() < limit) {
    lines.push_back(std::move(line));
  } else {
    ++unshown;
  }
}

}  // namespace

SandboxState captureState(sandbox::Sandbox& box) {
  SandboxState state;
  const std::vector<json::Object> records = box.salesforce().records();
  const sandbox::LicenceKeys keys(records);
  for (const json::Object& record : records) {
    ++state.licenceRecords;
    auto& fields = state.licences[textField(record, "ExternalId__c")];
    for (const auto& [name, value] : record) {
      if (name != "Id" && name != "Name") fields[name] = json::write(value);
    }
  }
  for (sandbox::StoredDocument& document : box.documents().all()) {
    state.documents.emplace(std::move(document.id), keys.document(std::move(document.source)));
  }
  return state;
}

std::vector<std::string> stateDifferences(const SandboxState& reference, const SandboxState& other,
                                          std::size_t limit) {
  std::vector<std::string> lines;
  std::size_t unshown = 0;
  if (reference.licenceRecords != other.licenceRecords) {
    note(lines, unshown, limit,
         "licence records: " + std::to_string(reference.licenceRecords) + " against " +
             std::to_string(other.licenceRecords));
  }
  for (const auto& [key, fields] : reference.licences) {
    const auto found = other.licences.find(key);
    if (found == other.licences.end()) {
      note(lines, unshown, limit, "licence " + key + ": missing");
      continue;
    }
    std::map<std::string, std::string> names;  // every field of either record
    for (const auto& [name, value] : fields) names[name] = value;
    for (const auto& [name, value] : found->second) names.emplace(name, std::string());
    for (const auto& [name, ignored] : names) {
      const auto mine = fields.find(name);
      const auto theirs = found->second.find(name);
      const std::string a = mine == fields.end() ? "(absent)" : mine->second;
      const std::string b = theirs == found->second.end() ? "(absent)" : theirs->second;
      if (a != b) note(lines, unshown, limit, "licence " + key + " " + name + ": " + a + " / " + b);
    }
  }
  for (const auto& [key, fields] : other.licences) {
    if (!reference.licences.contains(key))
      note(lines, unshown, limit, "licence " + key + ": extra");
  }
  for (const auto& [id, source] : reference.documents) {
    const auto found = other.documents.find(id);
    if (found == other.documents.end()) {
      note(lines, unshown, limit, "document " + id + ": missing");
    } else if (found->second != source) {
      note(lines, unshown, limit, "document " + id + ": " + source + " / " + found->second);
    }
  }
  for (const auto& [id, source] : other.documents) {
    if (!reference.documents.contains(id))
      note(lines, unshown, limit, "document " + id + ": extra");
  }
  if (unshown > 0) lines.push_back("... and " + std::to_string(unshown) + " more");
  return lines;
}

std::int64_t changeQuantities(sandbox::Sandbox& box, std::int64_t count) {
  std::vector<json::Object> records = box.salesforce().records();
  const auto held = static_cast<std::int64_t>(records.size());
  for (std::int64_t i = 0; i < count && i < held; ++i) {
    json::Object& record = records[static_cast<std::size_t>(i * held / count)];
    bool changed = false;
    for (auto& [name, value] : record) {
      if (name != kQuantityField) continue;
      value = json::Value(value.asDouble().value_or(0) + 1);
      changed = true;
    }
    if (!changed) record.emplace_back(std::string(kQuantityField), json::Value(1));
  }
  const std::vector<json::Object> before = records;
  box.salesforce().setRecords(std::move(records));
  const std::vector<json::Object> after = box.salesforce().records();
  if (after.size() != before.size()) return held;
  std::int64_t lost = 0;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (textField(after[i], "Id") != textField(before[i], "Id") ||
        textField(after[i], "Name") != textField(before[i], "Name")) {
      ++lost;
    }
  }
  return lost;
}

}  // namespace seatrelay::bench

// Field access and the body writer of a Salesforce record. The body is sorted by name so that
// the bytes sent for a record do not depend on the order its fields were set in.
#include "salesforce/api/record.h"

#include <algorithm>
#include <vector>

namespace seatrelay::salesforce::api {
namespace {

bool leftOut(std::string_view name) {
  if (name == "Id" || name == "attributes") return true;
  return std::find(kReadOnlyFields.begin(), kReadOnlyFields.end(), name) != kReadOnlyFields.end();
}

}  // namespace

void SalesforceRecord::set(std::string_view name, json::Value value) {
  for (auto& [fieldName, fieldValue] : fields) {
    if (fieldName == name) {
      fieldValue = std::move(value);
      return;
    }
  }
  fields.emplace_back(std::string(name), std::move(value));
}

const json::Value* SalesforceRecord::field(std::string_view name) const {
  // The later member wins when a decoded answer names a field twice, as in json::Value::find.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    if (it->first == name) return &it->second;
  }
  return nullptr;
}

std::string SalesforceRecord::text(std::string_view name) const {
  const json::Value* value = field(name);
  return value == nullptr ? std::string() : value->text();
}

std::string recordBody(const SalesforceRecord& record) {
  std::vector<const std::pair<std::string, json::Value>*> sent;
  for (const auto& member : record.fields) {
    if (leftOut(member.first)) continue;
    auto same = std::find_if(sent.begin(), sent.end(),
                             [&](const auto* kept) { return kept->first == member.first; });
    if (same != sent.end()) {
      *same = &member;  // the later value, as field() reads it
    } else {
      sent.push_back(&member);
    }
  }
  // std::string compares as unsigned bytes, which is the byte order wanted here.
  std::sort(sent.begin(), sent.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });

  constexpr std::size_t kTypicalBytes = 1024;
  std::string body;
  body.reserve(kTypicalBytes);
  body += '{';
  for (const auto* member : sent) {
    if (body.size() > 1) body += ',';
    json::appendString(body, member->first);
    body += ':';
    json::appendValue(body, member->second);
  }
  body += '}';
  return body;
}

}  // namespace seatrelay::salesforce::api

// Records and documents named by the licence records' keys.
#include "licence_keys.h"

#include <string_view>
#include <utility>

namespace seatrelay::sandbox {
namespace {

std::string textField(const json::Object& record, std::string_view name) {
  for (const auto& [member, value] : record) {
    if (member == name) return value.text();
  }
  return {};
}

// In `source`, the text value of `"member":"..."` replaced by "licence of KEY" when `keys`
// maps it to KEY.
void nameByKey(std::string& source, std::string_view member,
               const std::map<std::string, std::string>& keys) {
  std::string opening = "\"";
  opening.append(member).append("\":\"");
  const std::size_t at = source.find(opening);
  if (at == std::string::npos) return;
  const std::size_t begin = at + opening.size();
  const std::size_t end = source.find('"', begin);
  if (end == std::string::npos) return;
  const auto key = keys.find(source.substr(begin, end - begin));
  if (key == keys.end()) return;
  source.replace(begin, end - begin, "licence of " + key->second);
}

}  // namespace

LicenceKeys::LicenceKeys(const std::vector<json::Object>& records) {
  for (const json::Object& record : records) {
    const std::string key = textField(record, "ExternalId__c");
    keyOfID_.emplace(textField(record, "Id"), key);
    keyOfName_.emplace(textField(record, "Name"), key);
  }
}

json::Object LicenceKeys::record(json::Object record) const {
  const std::string key = textField(record, "ExternalId__c");
  for (auto& [name, value] : record) {
    if (name == "Id" || name == "Name") value = json::Value("licence of " + key);
  }
  return record;
}

std::string LicenceKeys::document(std::string source) const {
  nameByKey(source, "sf_id", keyOfID_);
  nameByKey(source, "sf_name", keyOfName_);
  return source;
}

}  // namespace seatrelay::sandbox

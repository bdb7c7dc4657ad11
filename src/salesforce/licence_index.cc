// The indexed list of licence records.
#include "salesforce/licence_index.h"

#include "salesforce/licence_mapping.h"

namespace seatrelay::salesforce {

Licence licenceOf(const Record& record, bool withDigest) {
  return Licence{.Id = record.text("Id"),
                 .Name = record.text("Name"),
                 .Compte = record.text("Compte__c"),
                 .digest = withDigest ? digestOf(record) : LicenceDigest{}};
}

LicenceIndex::LicenceIndex(const std::vector<Record>& records, bool withDigests) {
  byKey_.reserve(records.size());
  for (const Record& record : records) {
    add(record.text("ExternalId__c"), licenceOf(record, withDigests));
  }
}

const Licence* LicenceIndex::match(std::string_view ExternalID) const {
  const auto found = byKey_.find(std::string(ExternalID));
  return found == byKey_.end() ? nullptr : &found->second;
}

Licence* LicenceIndex::find(std::string_view ExternalID) {
  const auto found = byKey_.find(std::string(ExternalID));
  return found == byKey_.end() ? nullptr : &found->second;
}

void LicenceIndex::add(std::string_view ExternalID, Licence licence) {
  ++count_;
  byKey_.try_emplace(std::string(ExternalID), std::move(licence));  // the first holder stays
}

Licence createdLicence(const techdata::Subscription& sub) {
  return Licence{.Id = sub.SfID, .Name = sub.SfName, .Compte = accountOf(sub), .digest = {}};
}

}  // namespace seatrelay::salesforce

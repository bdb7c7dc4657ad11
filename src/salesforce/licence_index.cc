// The indexed list of licence records.
#include "salesforce/licence_index.h"

#include "salesforce/licence_mapping.h"

namespace seatrelay::salesforce {

LicenceIndex::LicenceIndex(std::vector<Record> records) {
  records_.reserve(records.size());
  for (Record& record : records) add(std::move(record));
}

const Record* LicenceIndex::match(std::string_view ExternalID) const {
  const auto found = firstByKey_.find(std::string(ExternalID));
  return found == firstByKey_.end() ? nullptr : &records_[found->second];
}

void LicenceIndex::add(Record record) {
  firstByKey_.emplace(record.text("ExternalId__c"), records_.size());
  records_.push_back(std::move(record));
}

Record createdLicenceRecord(const techdata::Subscription& sub, std::string_view key,
                            std::string_view objectName) {
  Record record;
  record.objectName = std::string(objectName);
  record.set("Id", sub.SfID);
  record.set("Name", sub.SfName);
  record.set("ExternalId__c", std::string(key));
  record.set("Compte__c", accountOf(sub));
  return record;
}

}  // namespace seatrelay::salesforce

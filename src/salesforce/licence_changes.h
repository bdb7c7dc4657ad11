// What an update changes in a licence record, field by field: the values that differ by meaning
// (the rule that leaves unchanged records alone: instants and numbers compared as such, null
// and "" alike) between what the record held and what the update sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "salesforce/licence_index.h"
#include "salesforce/licences.h"

namespace seatrelay::salesforce {

// One field an update changes.
struct FieldChange {
  std::string_view field;  // its API name
  std::string before;      // its JSON text as the record held it
  std::string after;       // its JSON text as the update sends it
};

struct LicenceChanges {
  std::vector<FieldChange> fields;  // in the order of kChangeableFields
  std::int64_t seats = 0;           // the change of Quantit__c, after - before (0: unchanged)
};

// The changes `update` (a licence record as an update sends it) makes to `held` (its values
// kept: LicenceView::value). A field the update does not send is left as it is, so unchanged.
LicenceChanges changesOf(const LicenceView& held, const Record& update);

// The number a JSON text holds (a number literal), or 0 (null, "", anything else).
double numberIn(std::string_view jsonText);

}  // namespace seatrelay::salesforce

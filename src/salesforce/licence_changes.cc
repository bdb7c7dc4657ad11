// Field-by-field comparison of a held licence record with an update.
#include "salesforce/licence_changes.h"

#include <cmath>
#include <optional>

#include "platform/json.h"
#include "salesforce/licence_digest.h"
#include "salesforce/loaded_fields.h"

namespace seatrelay::salesforce {
namespace {

constexpr std::string_view kQuantityField = "Quantit__c";

std::string canonicalOf(std::string_view jsonText) {
  const auto value = json::parse(jsonText);
  return value ? canonicalValue(*value) : "x:" + std::string(jsonText);
}

}  // namespace

double numberIn(std::string_view jsonText) {
  const auto value = json::parse(jsonText);
  if (!value) return 0;
  return value->asDouble().value_or(0);
}

LicenceChanges changesOf(const LicenceView& held, const Record& update) {
  LicenceChanges changes;
  for (std::size_t i = 0; i < kChangeableFields.size(); ++i) {
    const json::Value* sent = update.field(kChangeableFields[i]);
    if (sent == nullptr) continue;
    const std::string before = held.value(i).value_or("null");
    if (canonicalOf(before) == canonicalValue(*sent)) continue;
    std::string after = json::write(*sent);
    if (kChangeableFields[i] == kQuantityField) {
      changes.seats = std::llround(numberIn(after) - numberIn(before));
    }
    changes.fields.push_back({kChangeableFields[i], before, std::move(after)});
  }
  return changes;
}

}  // namespace seatrelay::salesforce

// The licence decision: vendor, match, create or update, and the comparison of fields.
#include "salesforce/licence_plan.h"

#include <utility>

#include "salesforce/licence_mapping.h"

namespace seatrelay::salesforce {

LicencePlanner::LicencePlanner(LicenceIndex& licences, std::string objectName, bool compareFields)
    : licences_(licences), objectName_(std::move(objectName)), compareFields_(compareFields) {}

LicencePlan LicencePlanner::decide(std::string key, techdata::Subscription subscription) {
  LicencePlan plan{.key = std::move(key), .subscription = std::move(subscription)};
  // The lookup is made for every subscription, whatever its vendor: a record is met when any
  // subscription of the run carries its key.
  const std::optional<LicenceView> sfo = licences_.meet(plan.key);
  techdata::Subscription& sub = plan.subscription;
  if (sub.VendorName != kMicrosoft) return plan;

  if (sfo) {
    plan.action = LicenceAction::Update;
    sub.SfID = sfo->id;
    sub.SfName = sfo->name;
    sub.SfAccountID = sfo->account;
    if (compareFields_) {
      plan.record = licenceRecord(sub, plan.key, LicenceWrite::Update, objectName_);
      plan.sent = digestOf(*plan.record);
      if (changesNothing(sfo->digest, plan.sent)) {
        plan.action = LicenceAction::Unchanged;
      }
    }
    return plan;
  }

  plan.action = LicenceAction::Create;
  if (compareFields_) {
    plan.record = licenceRecord(sub, plan.key, LicenceWrite::Create, objectName_);
    plan.sent = digestOf(*plan.record);
  }
  // The key has a record from now on; its Id and Name follow when the create is answered.
  licences_.add(plan.key, Licence{.account = accountOf(sub), .digest = plan.sent});
  licences_.meet(plan.key);
  return plan;
}

void LicencePlanner::created(LicencePlan& plan, std::string id, std::string name) {
  licences_.setNames(plan.key, id, name);
  plan.subscription.SfID = std::move(id);
  plan.subscription.SfName = std::move(name);
}

void LicencePlanner::updated(std::string_view key, const LicenceDigest& sent) {
  if (!compareFields_) return;
  if (const std::optional<LicenceView> held = licences_.matchExternalID(key)) {
    licences_.setDigest(key, afterUpdate(held->digest, sent));
  }
}

}  // namespace seatrelay::salesforce

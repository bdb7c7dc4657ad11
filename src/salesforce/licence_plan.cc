// The licence decision: vendor, match, create or update, and the comparison of fields.
#include "salesforce/licence_plan.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace seatrelay::salesforce {

LicencePlanner::LicencePlanner(LicenceIndex& licences, std::string objectName, bool compareFields)
    : licences_(licences), objectName_(std::move(objectName)), compareFields_(compareFields) {}

void LicencePlanner::build(LicencePlan& plan, LicenceWrite write) const {
  if (!compareFields_ && !licences_.keepsFieldValues()) return;
  plan.record = licenceRecord(plan.subscription, plan.key, write, objectName_);
  plan.sent = digestOf(*plan.record);
}

LicencePlan LicencePlanner::decide(std::string key, techdata::Subscription subscription) {
  LicencePlan plan{.key = std::move(key), .subscription = std::move(subscription)};
  if (rememberKeys_) {
    carriedKeys_.push_back(std::hash<std::string_view>{}(plan.key));
    carriedSorted_ = false;
  }
  // The lookup is made for every subscription, whatever its vendor: a record is met when any
  // subscription of the run carries its key.
  const std::optional<LicenceView> sfo = licences_.meet(plan.key);
  techdata::Subscription& sub = plan.subscription;
  if (sub.VendorName != kMicrosoft) {
    if (observer_ != nullptr) observer_->decided(plan, sfo);
    return plan;
  }

  if (sfo) {
    plan.action = LicenceAction::Update;
    sub.SfID = sfo->id;
    sub.SfName = sfo->name;
    sub.SfAccountID = sfo->account;
    build(plan, LicenceWrite::Update);
    if (compareFields_ && changesNothing(sfo->digest, plan.sent)) {
      plan.action = LicenceAction::Unchanged;
    }
    if (observer_ != nullptr) observer_->decided(plan, sfo);
    if (plan.action == LicenceAction::Update && licences_.keepsFieldValues()) {
      // The index holds what the update sends until it is refused: a key met again compares
      // with what Salesforce will hold.
      std::string before(sfo->fields);
      licences_.setFields(plan.key, licences_.fieldStore().encodeOver(before, *plan.record));
      heldFields_.insert_or_assign(plan.key, std::move(before));
    }
    return plan;
  }

  plan.action = LicenceAction::Create;
  build(plan, LicenceWrite::Create);
  // The key has a record from now on; its Id and Name follow when the create is answered.
  Licence created{.account = accountOf(sub), .digest = plan.sent};
  if (licences_.keepsFieldValues()) created.fields = licences_.fieldStore().encode(*plan.record);
  licences_.add(plan.key, created);
  licences_.meet(plan.key);
  if (observer_ != nullptr) observer_->decided(plan, sfo);
  return plan;
}

void LicencePlanner::created(LicencePlan& plan, std::string id, std::string name) {
  licences_.setNames(plan.key, id, name);
  plan.subscription.SfID = std::move(id);
  plan.subscription.SfName = std::move(name);
  if (observer_ != nullptr) observer_->created(plan);
}

void LicencePlanner::updated(std::string_view key, const LicenceDigest& sent) {
  if (compareFields_) {
    if (const std::optional<LicenceView> held = licences_.matchExternalID(key)) {
      licences_.setDigest(key, afterUpdate(held->digest, sent));
    }
  }
  if (!heldFields_.empty()) heldFields_.erase(std::string(key));
  if (observer_ != nullptr) observer_->updateAnswered(key, true);
}

void LicencePlanner::refused(std::string_view key) {
  if (const auto before = heldFields_.find(std::string(key)); before != heldFields_.end()) {
    licences_.setFields(key, before->second);
    heldFields_.erase(before);
  }
  if (observer_ != nullptr) observer_->updateAnswered(key, false);
}

bool LicencePlanner::carried(std::string_view key) const {
  if (!carriedSorted_) {
    std::sort(carriedKeys_.begin(), carriedKeys_.end());
    carriedSorted_ = true;
  }
  return std::binary_search(carriedKeys_.begin(), carriedKeys_.end(),
                            std::hash<std::string_view>{}(key));
}

}  // namespace seatrelay::salesforce

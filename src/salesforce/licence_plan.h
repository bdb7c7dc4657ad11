// The decision for one subscription, made here and nowhere else, whichever way the run carries
// it out (one write at a time, in batches, or printed as a plan): whether its licence record is
// created, updated or, when the run compares fields, left as it is, with everything the writers
// need. Every subscription gets its document whatever the decision. The planner keeps the run's
// licence index current, so that a key it planned to create has a record from then on: meeting
// it again plans an update, never a second create.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "salesforce/licence_digest.h"
#include "salesforce/licence_index.h"
#include "salesforce/licence_mapping.h"
#include "salesforce/licences.h"
#include "techdata/records.h"

namespace seatrelay::salesforce {

// The one vendor whose subscriptions have licence records: compared whole, letter case included.
inline constexpr std::string_view kMicrosoft = "Microsoft";

enum class LicenceAction {
  DocumentOnly,  // not a Microsoft subscription: no licence write
  Create,        // no licence record holds the key
  Update,        // the record that holds the key is sent the subscription's fields
  Unchanged,     // the record already holds what an update would send (fields compared)
};

// What to do for one subscription.
struct LicencePlan {
  LicenceAction action = LicenceAction::DocumentOnly;
  std::string key{};
  // The subscription as its licence write and its document take it: for an update, or a record
  // left unchanged, SfID, SfName and SfAccountID are the record's; for a create they are filled
  // by LicencePlanner::created() once the create is answered.
  techdata::Subscription subscription{};
  // When the run compares fields: the record a create or an update sends, and its digest.
  std::optional<Record> record{};
  LicenceDigest sent{};
};

// What else follows the plans and their outcomes (the run's change log).
class PlanObserver {
 public:
  virtual ~PlanObserver() = default;
  // `plan` was decided; `held` is the record its key matched before the decision, if any.
  virtual void decided(const LicencePlan& plan, const std::optional<LicenceView>& held) = 0;
  // The create of `plan` was answered; the plan's subscription holds the new Id and Name.
  virtual void created(const LicencePlan& plan) = 0;
  // The update decided for `key` was accepted, or refused.
  virtual void updateAnswered(std::string_view key, bool accepted) = 0;
};

class LicencePlanner {
 public:
  // Decides against `licences` (which must outlive the planner) and keeps it current;
  // `objectName` is the licence object. With `compareFields` (the index holds the loaded
  // records' digests) each write is also built as a record, and an update that would change
  // nothing is planned as Unchanged. When the index keeps field values, so do the plans: each
  // write is built as a record, and the index follows what the run sends.
  LicencePlanner(LicenceIndex& licences, std::string objectName, bool compareFields);

  // The plan for `subscription`, listed under `key`. Marks the key's record, if any, as met. An
  // expiry date that does not read stops the run when the plan builds the record.
  LicencePlan decide(std::string key, techdata::Subscription subscription);

  // The create of `plan` was answered with the new record's `id` and `name`: the plan's
  // subscription and the index take them.
  void created(LicencePlan& plan, std::string id, std::string name);

  // The update of `key` that sent `sent` (a plan's digest) was accepted: from now on the index
  // holds what it sent.
  void updated(std::string_view key, const LicenceDigest& sent);

  // The update of `key` was refused: the index holds what it held before.
  void refused(std::string_view key);

  // Tells `observer` (which must outlive the planner) of every plan and outcome from now on.
  void observe(PlanObserver& observer) { observer_ = &observer; }

  // From now on, every key decided is remembered, for carried().
  void rememberCarriedKeys() { rememberKeys_ = true; }
  // Whether a subscription of this run was listed under `key` (since rememberCarriedKeys()). A
  // key never carried may, very rarely, share a remembered key's hash and be taken as carried.
  bool carried(std::string_view key) const;

  const std::string& objectName() const { return objectName_; }
  bool comparesFields() const { return compareFields_; }

 private:
  // Builds the plan's record when the plan needs it: to compare, or to keep field values.
  void build(LicencePlan& plan, LicenceWrite write) const;

  LicenceIndex& licences_;
  const std::string objectName_;
  const bool compareFields_;
  PlanObserver* observer_ = nullptr;
  // Updates decided but not answered, while field values are kept: the values held before.
  std::unordered_map<std::string, std::string> heldFields_;
  bool rememberKeys_ = false;
  mutable std::vector<std::size_t> carriedKeys_;  // hashes; sorted when looked up
  mutable bool carriedSorted_ = true;
};

}  // namespace seatrelay::salesforce

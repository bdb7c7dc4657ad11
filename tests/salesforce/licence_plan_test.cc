// The licence decision: vendor, match, create then update, and the comparison of fields.
#include "salesforce/licence_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "salesforce/licence_mapping.h"
#include "salesforce/licence_test_data.h"

namespace seatrelay::salesforce {
namespace {

using testdata::kLicenceObject;
using testdata::sampleSubscription;

techdata::Subscription ofVendor(const std::string& vendor) {
  techdata::Subscription sub = sampleSubscription();
  sub.SfID = sub.SfName = sub.SfAccountID = "";
  sub.VendorName = vendor;
  return sub;
}

// A loaded licence record holding `sub`'s fields as an update would send them (the digest of a
// query that read the mapped fields), under `key`.
Licence loadedAs(const techdata::Subscription& sub, const std::string& key) {
  techdata::Subscription held = sub;
  held.SfID = "a0X-" + key;
  return Licence{
      .id = held.SfID,
      .name = "LIC-" + key,
      .account = "001-" + key,
      .digest = digestOf(licenceRecord(held, key, LicenceWrite::Update, kLicenceObject))};
}

TEST(LicencePlanner, DecidesByVendorAndRecord) {
  struct Case {
    const char* name;
    std::string vendor;
    bool held;  // a licence record holds the key
    LicenceAction action;
  };
  const Case cases[] = {
      {"Microsoft with a record", "Microsoft", true, LicenceAction::Update},
      {"Microsoft without", "Microsoft", false, LicenceAction::Create},
      {"another vendor with a record", "Adobe", true, LicenceAction::DocumentOnly},
      {"lower case", "microsoft", false, LicenceAction::DocumentOnly},
      {"a trailing blank", "Microsoft ", true, LicenceAction::DocumentOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LicenceIndex index;
    if (c.held) index.add("K", Licence{.id = "a0X1", .name = "LIC-1", .account = ""});
    LicencePlanner planner(index, std::string(kLicenceObject), false);
    techdata::Subscription sub = ofVendor(c.vendor);
    sub.SfID = "from the page";
    const LicencePlan plan = planner.decide("K", sub);
    EXPECT_EQ(plan.action, c.action);
    EXPECT_EQ(plan.key, "K");
    EXPECT_FALSE(plan.record) << "no record is built without comparing fields";
    if (c.action == LicenceAction::Update) {
      // The record's fields replace the page's; an account absent from the record stays empty.
      EXPECT_EQ(plan.subscription.SfID, "a0X1");
      EXPECT_EQ(plan.subscription.SfName, "LIC-1");
      EXPECT_EQ(plan.subscription.SfAccountID, "");
    } else {
      EXPECT_EQ(plan.subscription.SfID, "from the page") << "nothing copied";
    }
  }
}

TEST(LicencePlanner, AKeyCreatedOnceIsAnUpdateWhenMetAgain) {
  LicenceIndex index;
  LicencePlanner planner(index, std::string(kLicenceObject), false);
  LicencePlan first = planner.decide("K", ofVendor("Microsoft"));
  ASSERT_EQ(first.action, LicenceAction::Create);
  planner.created(first, "a0XNEW", "LIC-9");
  EXPECT_EQ(first.subscription.SfID, "a0XNEW");
  EXPECT_EQ(first.subscription.SfName, "LIC-9");
  EXPECT_EQ(first.subscription.SfAccountID, "") << "the create's account is not copied back";

  const LicencePlan again = planner.decide("K", ofVendor("Microsoft"));
  EXPECT_EQ(again.action, LicenceAction::Update);
  EXPECT_EQ(again.subscription.SfID, "a0XNEW");
  EXPECT_EQ(again.subscription.SfName, "LIC-9");
  EXPECT_EQ(again.subscription.SfAccountID, kDefaultAccountID) << "the account the create sent";

  techdata::Subscription withAccount = ofVendor("Microsoft");
  withAccount.SfAccountID = "001X";
  (void)planner.decide("K2", withAccount);
  EXPECT_EQ(planner.decide("K2", ofVendor("Microsoft")).subscription.SfAccountID, "001X");
}

TEST(LicencePlanner, ComparingFieldsLeavesAnUnchangedRecordAlone) {
  const techdata::Subscription sub = ofVendor("Microsoft");
  techdata::Subscription morePlaces = sub;
  morePlaces.Quantity += 5;
  struct Case {
    const char* name;
    techdata::Subscription sent;
    LicenceAction action;
  };
  const Case cases[] = {
      {"same fields", sub, LicenceAction::Unchanged},
      {"a field changes", morePlaces, LicenceAction::Update},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LicenceIndex index;
    const Licence held = loadedAs(sub, "K");
    index.add("K", held);
    LicencePlanner planner(index, std::string(kLicenceObject), true);
    const LicencePlan plan = planner.decide("K", c.sent);
    EXPECT_EQ(plan.action, c.action);
    ASSERT_TRUE(plan.record);
    EXPECT_EQ(plan.record->text("Id"), held.id);
  }
}

TEST(LicencePlanner, AnAcceptedUpdateIsWhatTheNextDecisionComparesWith) {
  const techdata::Subscription sub = ofVendor("Microsoft");
  techdata::Subscription changed = sub;
  changed.LineStatus = "Suspended";
  LicenceIndex index;
  index.add("K", loadedAs(sub, "K"));
  LicencePlanner planner(index, std::string(kLicenceObject), true);

  const LicencePlan update = planner.decide("K", changed);
  ASSERT_EQ(update.action, LicenceAction::Update);
  EXPECT_EQ(planner.decide("K", changed).action, LicenceAction::Update) << "not yet accepted";
  planner.updated("K", update.sent);
  EXPECT_EQ(planner.decide("K", changed).action, LicenceAction::Unchanged);

  // A planned create compares with what it sends.
  const LicencePlan create = planner.decide("NEW", sub);
  ASSERT_EQ(create.action, LicenceAction::Create);
  ASSERT_TRUE(create.record);
  EXPECT_EQ(create.record->text("Compte__c"), kDefaultAccountID);
  EXPECT_EQ(planner.decide("NEW", sub).action, LicenceAction::Unchanged);
}

TEST(LicencePlanner, MarksTheRecordsItMeetsWhateverTheVendor) {
  LicenceIndex index;
  for (const char* key : {"MS", "ADOBE", "UNMET"}) {
    index.add(key, Licence{.id = std::string("a0X") + key, .name = "", .account = ""});
  }
  LicencePlanner planner(index, std::string(kLicenceObject), false);
  (void)planner.decide("MS", ofVendor("Microsoft"));
  (void)planner.decide("ADOBE", ofVendor("Adobe"));
  (void)planner.decide("CREATED", ofVendor("Microsoft"));
  std::vector<std::string> unmet;
  index.forEachUnmet(
      [&](std::string_view key, std::string_view, std::string_view) { unmet.emplace_back(key); });
  EXPECT_EQ(unmet, (std::vector<std::string>{"UNMET"}));
}

}  // namespace
}  // namespace seatrelay::salesforce

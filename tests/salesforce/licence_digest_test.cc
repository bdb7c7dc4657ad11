// Telling an update that changes nothing: values compared by meaning, per type, and every doubt
// resolved by sending the update.
#include "salesforce/licence_digest.h"

#include <gtest/gtest.h>

#include "salesforce/licence_mapping.h"
#include "salesforce/licence_test_data.h"

namespace seatrelay::salesforce {
namespace {

using testdata::sampleSubscription;

TEST(CanonicalValue, ReadsValuesAsSalesforceGivesThemBack) {
  struct Case {
    const char* name;
    json::Value sent;
    json::Value held;
    bool same;
  };
  const Case cases[] = {
      {"datetime with milliseconds and offset", "2024-03-01T09:05:07Z",
       "2024-03-01T09:05:07.000+0000", true},
      {"a text that reads as the same instant", "2023-07-01T09:30:00+0000",
       "2023-07-01T10:30:00.000+0100", true},
      {"another instant", "2024-03-01T09:05:07Z", "2024-03-01T09:05:08.000+0000", false},
      {"a whole number as a double", json::Value(std::int64_t{3}), json::Value(json::Number{"3.0"}),
       true},
      {"a price", json::Value(12.5), json::Value(json::Number{"12.50"}), true},
      {"another number", json::Value(std::int64_t{3}), json::Value(json::Number{"3.5"}), false},
      {"an empty text as null", "", json::Value(), true},
      {"a text is not null", "x", json::Value(), false},
      {"zero is not null", json::Value(std::int64_t{0}), json::Value(), false},
      {"a number is not its text", json::Value(std::int64_t{12}), "12", false},
      {"letter case counts", "Active", "active", false},
      {"booleans", true, true, true},
      {"false is not null", false, json::Value(), false},
      {"an object is never a text", "x", json::Object{{"a", 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonicalValue(c.sent) == canonicalValue(c.held), c.same)
        << canonicalValue(c.sent) << " / " << canonicalValue(c.held);
  }
}

// The record a query that read the mapped fields gives back for what `update` sent.
Record heldAsSalesforceWrites(const Record& update) {
  Record held{.objectName = update.objectName, .fields = {}};
  held.set("Id", update.text("Id"));
  held.set("Compte__c", "001OTHER");
  for (const auto& [name, value] : update.fields) {
    if (name == "Id") continue;
    if (const std::string* text = value.asString()) {
      if (text->empty()) {
        held.set(name, json::Value());
      } else if (text->ends_with("Z")) {
        held.set(name, text->substr(0, text->size() - 1) + ".000+0000");
      } else {
        held.set(name, *text);
      }
    } else if (const auto integer = value.asInt()) {
      held.set(name, json::Number{std::to_string(*integer) + ".0"});
    } else {
      held.set(name, value);
    }
  }
  return held;
}

TEST(LicenceDigest, AnUpdateOfWhatSalesforceHoldsChangesNothing) {
  techdata::Subscription sub = sampleSubscription();
  sub.ResellerPO = "";
  const Record update = licenceRecord(sub, "SUB-1", LicenceWrite::Update, testdata::kLicenceObject);
  const LicenceDigest held = digestOf(heldAsSalesforceWrites(update));
  EXPECT_TRUE(changesNothing(held, digestOf(update)));

  struct Case {
    const char* name;
    void (*change)(techdata::Subscription&);
    bool same;
  };
  const Case cases[] = {
      {"another quantity", [](techdata::Subscription& s) { s.Quantity += 1; }, false},
      {"another price", [](techdata::Subscription& s) { s.UnitPrice += 0.01; }, false},
      {"another expiry date",
       [](techdata::Subscription& s) {
         s.AdditionalData.NceExpirationDate = "2026-06-30T00:00:00+0000";
       },
       false},
      {"auto-renew switched",
       [](techdata::Subscription& s) { s.AdditionalData.NceAutoRenewStatus = ""; }, false},
      {"an expiry date no longer given: left as it is",
       [](techdata::Subscription& s) { s.AdditionalData.NceExpirationDate = ""; }, true},
      {"the account is not the update's", [](techdata::Subscription& s) { s.SfAccountID = "001X"; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    techdata::Subscription changed = sub;
    c.change(changed);
    const LicenceDigest sent =
        digestOf(licenceRecord(changed, "SUB-1", LicenceWrite::Update, testdata::kLicenceObject));
    EXPECT_EQ(changesNothing(held, sent), c.same);
  }
}

TEST(LicenceDigest, InDoubtTheUpdateIsSent) {
  const Record update =
      licenceRecord(sampleSubscription(), "SUB-1", LicenceWrite::Update, testdata::kLicenceObject);
  Record held = heldAsSalesforceWrites(update);
  held.fields.erase(held.fields.begin() + 3);  // a field the query did not read
  EXPECT_FALSE(digestOf(held).known);
  EXPECT_FALSE(changesNothing(digestOf(held), digestOf(update)));
  EXPECT_FALSE(changesNothing(LicenceDigest{}, digestOf(update))) << "nothing known";

  Record noExpiry = heldAsSalesforceWrites(update);
  noExpiry.set("NCE_Date_expiration__c", json::Value());
  EXPECT_FALSE(changesNothing(digestOf(noExpiry), digestOf(update))) << "an expiry now given";
}

TEST(LicenceDigest, AfterAnUpdateTheRecordHoldsWhatWasSent) {
  techdata::Subscription sub = sampleSubscription();
  const LicenceDigest held = digestOf(heldAsSalesforceWrites(
      licenceRecord(sub, "SUB-1", LicenceWrite::Update, testdata::kLicenceObject)));
  sub.Quantity = 99;
  sub.AdditionalData.NceExpirationDate = "";
  const LicenceDigest sent =
      digestOf(licenceRecord(sub, "SUB-1", LicenceWrite::Update, testdata::kLicenceObject));
  const LicenceDigest now = afterUpdate(held, sent);
  EXPECT_TRUE(changesNothing(now, sent));
  EXPECT_TRUE(now.hasExpiry) << "an update without an expiry date keeps the one held";
  EXPECT_EQ(now.expiry, held.expiry);
}

}  // namespace
}  // namespace seatrelay::salesforce

// What an update changes, field by field: by meaning, not by spelling, and the seats it adds or
// removes.
#include "salesforce/licence_changes.h"

#include <gtest/gtest.h>

#include <string>

#include "salesforce/licence_mapping.h"
#include "salesforce/licence_test_data.h"

namespace seatrelay::salesforce {
namespace {

using testdata::kLicenceObject;
using testdata::sampleSubscription;

// The record Salesforce holds for the sample subscription, written as it answers a query.
json::Object heldFields() {
  return json::Object{{"Client_final__c", "Café <Dupont> & Fils"},
                      {"Email_client_final__c", "it@dupont.example"},
                      {"Methode_de_facturation__c", "Invoice"},
                      {"N_commande_Techdata__c", "TD-778899"},
                      {"PO_Calvetrix__c", "PO-42"},
                      {"Prix_unitaire__c", json::Number{"10.35"}},
                      {"Produit__c", "Microsoft 365 Business Standard"},
                      {"Quantit__c", json::Number{"25.0"}},
                      {"SKU__c", "CFQ7TTC0LDPB:0001"},
                      {"Statut__c", "Active"},
                      {"Date_de_creation__c", "2024-06-30T10:15:00.000+0000"},
                      {"Date_de_mise_jour__c", "2024-07-01T08:00:00.000+0000"},
                      {"NCE_Autorenew__c", true},
                      {"NCE_Frequence__c", "Monthly"},
                      {"NCE_Term__c", json::Number{"12.0"}},
                      {"NCE_Date_expiration__c", "2025-06-30T00:00:00.000+0000"}};
}

TEST(LicenceChanges, ListsWhatChangesByMeaning) {
  struct Case {
    const char* name;
    std::function<void(techdata::Subscription&)> change;
    std::vector<std::string> fields;  // the fields listed, in order
    std::int64_t seats;
  };
  const Case cases[] = {
      {"nothing: instants, numbers and texts alike by meaning",
       [](techdata::Subscription&) {},
       {},
       0},
      {"seats up", [](techdata::Subscription& s) { s.Quantity = 30; }, {"Quantit__c"}, 5},
      {"seats down and a status",
       [](techdata::Subscription& s) {
         s.Quantity = 20;
         s.LineStatus = "Suspended";
       },
       {"Quantit__c", "Statut__c"},
       -5},
      {"a price", [](techdata::Subscription& s) { s.UnitPrice = 11; }, {"Prix_unitaire__c"}, 0},
      {"auto-renewal off",
       [](techdata::Subscription& s) { s.AdditionalData.NceAutoRenewStatus = ""; },
       {"NCE_Autorenew__c"},
       0},
      {"an expiry date",
       [](techdata::Subscription& s) {
         s.AdditionalData.NceExpirationDate = "2026-06-30T00:00:00+0000";
       },
       {"NCE_Date_expiration__c"},
       0},
      {"no expiry date sent: left as it is",
       [](techdata::Subscription& s) { s.AdditionalData.NceExpirationDate = ""; },
       {},
       0},
      {"an update time given another way, the same instant",
       [](techdata::Subscription& s) { s.UpdatedDate = "2024-07-01T10:00:00+0200"; },
       {},
       0},
  };
  LicenceIndex index;
  index.keepFieldValues();
  const Record held{.objectName = std::string(kLicenceObject), .fields = heldFields()};
  index.add("SUB-1", Licence{.id = "a0X1", .fields = index.fieldStore().encode(held)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    techdata::Subscription sub = sampleSubscription();
    c.change(sub);
    const Record update = licenceRecord(sub, "SUB-1", LicenceWrite::Update, kLicenceObject);
    const LicenceChanges changes = changesOf(*index.matchExternalID("SUB-1"), update);
    std::vector<std::string> fields;
    for (const FieldChange& change : changes.fields) fields.emplace_back(change.field);
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(changes.seats, c.seats);
  }
}

TEST(LicenceChanges, ShowsTheValueHeldAndTheValueSent) {
  LicenceIndex index;
  index.keepFieldValues();
  json::Object fields = heldFields();
  fields[9].second = json::Value();  // Statut__c null
  const Record held{.objectName = std::string(kLicenceObject), .fields = fields};
  index.add("SUB-1", Licence{.fields = index.fieldStore().encode(held)});
  techdata::Subscription sub = sampleSubscription();
  sub.Quantity = 26;
  const LicenceChanges changes =
      changesOf(*index.matchExternalID("SUB-1"),
                licenceRecord(sub, "SUB-1", LicenceWrite::Update, kLicenceObject));
  ASSERT_EQ(changes.fields.size(), 2u);
  EXPECT_EQ(changes.fields[0].before, "25.0");
  EXPECT_EQ(changes.fields[0].after, "26");
  EXPECT_EQ(changes.fields[1].field, "Statut__c");
  EXPECT_EQ(changes.fields[1].before, "null");
  EXPECT_EQ(changes.fields[1].after, R"("Active")");
  EXPECT_EQ(changes.seats, 1);
}

}  // namespace
}  // namespace seatrelay::salesforce

// The compact values of a loaded licence record: every kind of value reads back as the record
// held it, shared texts and Salesforce date-times included, and an update's values lay over
// the ones before.
#include "salesforce/loaded_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace seatrelay::salesforce {
namespace {

std::size_t indexOf(std::string_view field) {
  for (std::size_t i = 0; i < kChangeableFields.size(); ++i) {
    if (kChangeableFields[i] == field) return i;
  }
  ADD_FAILURE() << field;
  return 0;
}

Record recordOf(json::Object fields) {
  return Record{.objectName = "Licence_Microsoft_365__c", .fields = std::move(fields)};
}

TEST(LoadedFieldStore, EveryValueReadsBackAsTheRecordHeldIt) {
  struct Case {
    const char* name;
    std::string_view field;
    json::Value value;
    const char* text;  // nullptr: nothing kept (absent)
  };
  const std::string longText(300, 'x');
  const Case cases[] = {
      {"a shared text", "Client_final__c", "Café <Dupont> & Fils",
       R"("Café \u003cDupont\u003e \u0026 Fils")"},
      {"a text of its own", "N_commande_Techdata__c", "TD-778899", R"("TD-778899")"},
      {"a long text", "PO_Calvetrix__c", longText, nullptr},
      {"a number as written", "Quantit__c", json::Number{"25.0"}, "25.0"},
      {"a shared number", "Prix_unitaire__c", json::Number{"10.35"}, "10.35"},
      {"a boolean", "NCE_Autorenew__c", true, "true"},
      {"null", "Statut__c", json::Value(), "null"},
      {"a Salesforce date-time", "NCE_Date_expiration__c", "2025-06-30T00:00:00.000+0000",
       R"("2025-06-30T00:00:00.000+0000")"},
      {"a date-time before 1970", "Date_de_creation__c", "1969-12-31T23:59:59.999+0000",
       R"("1969-12-31T23:59:59.999+0000")"},
      {"Tech Data's date-time layout", "Date_de_mise_jour__c", "2024-07-01T08:00:00+0000",
       R"("2024-07-01T08:00:00+0000")"},
      {"another date layout", "Date_de_mise_jour__c", "2024-07-01T08:00:00Z",
       R"("2024-07-01T08:00:00Z")"},
      {"not a real day", "Date_de_creation__c", "2024-02-30T00:00:00.000+0000",
       R"("2024-02-30T00:00:00.000+0000")"},
  };
  LoadedFieldStore store;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string encoded = store.encode(recordOf({{std::string(c.field), c.value}}));
    const std::string expected = c.text != nullptr ? c.text : "\"" + longText + "\"";
    EXPECT_EQ(store.value(encoded, indexOf(c.field)), expected);
    // Every other field was absent from the record.
    EXPECT_EQ(store.value(encoded, c.field == "Statut__c" ? 0 : indexOf("Statut__c")),
              std::nullopt);
  }
  EXPECT_EQ(store.value("", 0), std::nullopt) << "nothing kept";
}

TEST(LoadedFieldStore, SharedTextsAreKeptOnceAndUpdatesLayOverTheValuesBefore) {
  LoadedFieldStore store;
  const json::Object fields = {{"Produit__c", "Microsoft 365 E3"},
                               {"Statut__c", "Active"},
                               {"Quantit__c", json::Number{"25.0"}},
                               {"NCE_Date_expiration__c", "2025-06-30T00:00:00.000+0000"}};
  const std::string first = store.encode(recordOf(fields));
  const std::string second = store.encode(recordOf(fields));
  EXPECT_EQ(first, second);
  EXPECT_LT(first.size(), 32u) << "shared texts and the date-time take a few bytes each";

  // An update sends a new quantity and no expiry date: the record keeps its expiry.
  const std::string after =
      store.encodeOver(first, recordOf({{"Quantit__c", 30}, {"Statut__c", "Suspended"}}));
  EXPECT_EQ(store.value(after, indexOf("Quantit__c")), "30");
  EXPECT_EQ(store.value(after, indexOf("Statut__c")), R"("Suspended")");
  EXPECT_EQ(store.value(after, indexOf("NCE_Date_expiration__c")),
            R"("2025-06-30T00:00:00.000+0000")");
  EXPECT_EQ(store.value(after, indexOf("Produit__c")), R"("Microsoft 365 E3")");
}

}  // namespace
}  // namespace seatrelay::salesforce

// Salesforce records: reading fields as text, and the body a create or an update sends.
#include "salesforce/api/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace seatrelay::salesforce::api {
namespace {

TEST(SalesforceRecordText, IsTheStringOrTheEmptyText) {
  const SalesforceRecord record{
      .objectName = "Account",
      .fields = {{"Name", "Acme"},
                 {"Empty", ""},
                 {"Null", nullptr},
                 {"Number", std::int64_t{42}},
                 {"Float", 1.5},
                 {"Flag", true},
                 {"attributes", json::Object{{"type", "Account"}}},
                 {"List", json::Array{"a"}},
                 {"Twice", "first"},
                 {"Twice", "second"}},
  };
  struct Case {
    const char* field;
    const char* text;
  };
  const Case cases[] = {
      {"Name", "Acme"}, {"Empty", ""}, {"Null", ""},        {"Number", ""},
      {"Float", ""},    {"Flag", ""},  {"attributes", ""},  {"List", ""},
      {"Absent", ""},   {"name", ""},  {"Twice", "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(record.text(c.field), c.text);
  }
}

TEST(SalesforceRecordSet, ReplacesInPlaceOrAppends) {
  SalesforceRecord record{.objectName = "X", .fields = {}};
  record.set("B", "1");
  record.set("A", "2");
  record.set("B", std::int64_t{3});
  ASSERT_EQ(record.fields.size(), 2u);
  EXPECT_EQ(record.fields[0].first, "B");
  EXPECT_EQ(json::write(record.fields[0].second), "3");
  EXPECT_EQ(record.fields[1].first, "A");
}

TEST(RecordBody, SortsByNameBytesAndLeavesOutIDAttributesAndReadOnlyFields) {
  SalesforceRecord record{.objectName = "Licence_Microsoft_365__c", .fields = {}};
  record.set("Statut__c", "Active");
  record.set("Id", "a0X000000000001");
  record.set("attributes", json::Object{{"type", "Licence_Microsoft_365__c"}});
  record.set("SKU__c", "CFQ7TTC0LH18");
  record.set("CreatedDate", "2024-01-01");
  record.set("b_lower", false);
  record.set("Client_final__c", "A<B & C>");
  record.set("\xC3\xA9t\xC3\xA9__c", "summer");
  record.set("Compte__c", "0012p00002MLt0VAAT");
  record.set("Quantit__c", std::int64_t{0});
  record.set("Prix_unitaire__c", 12.5);
  record.set("SystemModstamp", "x");
  record.set("Nothing__c", nullptr);
  EXPECT_EQ(recordBody(record),
            R"({"Client_final__c":"A\u003cB \u0026 C\u003e","Compte__c":"0012p00002MLt0VAAT",)"
            R"("Nothing__c":null,"Prix_unitaire__c":12.5,"Quantit__c":0,"SKU__c":"CFQ7TTC0LH18",)"
            R"("Statut__c":"Active","b_lower":false,"été__c":"summer"})");
}

TEST(RecordBody, LeavesOutEachReadOnlyField) {
  for (std::string_view name : kReadOnlyFields) {
    SCOPED_TRACE(name);
    SalesforceRecord record{.objectName = "Case", .fields = {}};
    record.set(name, "v");
    record.set("Subject", "s");
    EXPECT_EQ(recordBody(record), R"({"Subject":"s"})");
  }
}

TEST(RecordBody, WritesANameGivenTwiceOnceWithItsLaterValue) {
  const SalesforceRecord record{.objectName = "X",
                                .fields = {{"A", "old"}, {"B", "b"}, {"A", "new"}}};
  EXPECT_EQ(recordBody(record), R"({"A":"new","B":"b"})");
  EXPECT_EQ(recordBody(SalesforceRecord{.objectName = "X", .fields = {{"Id", "1"}}}), "{}");
}

}  // namespace
}  // namespace seatrelay::salesforce::api

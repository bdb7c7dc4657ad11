// The hash index of licence records against the first-match walk it replaces.
#include "salesforce/licence_index.h"

#include <gtest/gtest.h>

#include <random>

#include "salesforce/licence_queries.h"
#include "salesforce/licence_test_data.h"

namespace seatrelay::salesforce {
namespace {

Record licenceWith(json::Value externalID, const std::string& id) {
  Record r;
  r.objectName = "Licence_Microsoft_365__c";
  r.set("Id", id);
  r.set("ExternalId__c", std::move(externalID));
  return r;
}

// The index must answer exactly as the first-match walk does, whatever the list holds:
// duplicates, empty, null, absent and non-text keys, keys differing in case or blanks.
TEST(LicenceIndex, AgreesWithTheWalkOnEveryKey) {
  const std::vector<json::Value> keys = {"abc",         "ABC",          "abc ", "",
                                         json::Value(), json::Value(7), "x/y",  "é"};
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<Record> list;
    const int size = static_cast<int>(random() % 12);
    for (int i = 0; i < size; ++i) {
      Record r = licenceWith(keys[random() % keys.size()], "id" + std::to_string(i));
      if (random() % 5 == 0) r.fields.erase(r.fields.begin() + 1);  // no ExternalId__c at all
      list.push_back(std::move(r));
    }
    const LicenceIndex index(list);
    for (const char* key : {"abc", "ABC", "abc ", "", "x/y", "é", "missing"}) {
      const Record* walked = testing::walkToExternalID(list, key);
      const std::optional<LicenceView> indexed = index.matchExternalID(key);
      ASSERT_EQ(walked == nullptr, !indexed) << "round " << round << " key " << key;
      if (walked != nullptr) {
        EXPECT_EQ(walked->text("Id"), indexed->id);
      }
    }
    EXPECT_EQ(index.size(), list.size()) << "every record counts, a repeated key too";
  }
}

TEST(LicenceIndex, ARecordAddedLaterMatchesOnlyANewKey) {
  LicenceIndex index({licenceWith("K1", "first")});
  index.add("K1", Licence{.id = "second"});
  index.add("K2", Licence{.id = "third"});
  for (int i = 0; i < 5000; ++i) index.add("many-" + std::to_string(i), Licence{.id = "x"});
  EXPECT_EQ(index.matchExternalID("K1")->id, "first");
  EXPECT_EQ(index.matchExternalID("K2")->id, "third");
  EXPECT_EQ(index.size(), 5003u);
  EXPECT_EQ(index.matchExternalID("many-4999")->id, "x") << "found after the table grew";
}

TEST(LicenceIndex, ARecordsNamesAreReplacedAndTheUnmetListed) {
  LicenceIndex index({licenceWith("K1", "a0X1"), licenceWith("K2", "a0X2")});
  index.add("K3", Licence{.account = "001X"});
  index.setNames("K3", "a0X3", "LIC-3");
  const std::optional<LicenceView> created = index.matchExternalID("K3");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->id, "a0X3");
  EXPECT_EQ(created->name, "LIC-3");
  EXPECT_EQ(created->account, "001X");

  ASSERT_TRUE(index.meet("K2"));
  EXPECT_FALSE(index.meet("missing"));
  std::vector<std::string> unmet;
  index.forEachUnmet([&](std::string_view key, std::string_view id, std::string_view) {
    unmet.push_back(std::string(key) + "=" + std::string(id));
  });
  EXPECT_EQ(unmet, (std::vector<std::string>{"K1=a0X1", "K3=a0X3"}));
}

}  // namespace
}  // namespace seatrelay::salesforce

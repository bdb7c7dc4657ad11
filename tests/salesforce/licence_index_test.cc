// The hash index of licence records against the first-match walk it replaces.
#include "salesforce/licence_index.h"

#include <gtest/gtest.h>

#include <random>

#include "salesforce/licence_test_data.h"

namespace seatrelay::salesforce {
namespace {

Record licenceWith(json::Value externalId, const std::string& id) {
  Record r;
  r.objectName = "Licence_Microsoft_365__c";
  r.set("Id", id);
  r.set("ExternalId__c", std::move(externalId));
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
      const Record* walked = matchExternalID(list, key);
      const std::optional<LicenceView> indexed = index.match(key);
      ASSERT_EQ(walked == nullptr, !indexed) << "round " << round << " key " << key;
      if (walked != nullptr) {
        EXPECT_EQ(walked->text("Id"), indexed->Id);
      }
    }
    EXPECT_EQ(index.size(), list.size()) << "every record counts, a repeated key too";
  }
}

TEST(LicenceIndex, ARecordAddedLaterMatchesOnlyANewKey) {
  LicenceIndex index({licenceWith("K1", "first")});
  index.add("K1", Licence{.Id = "second"});
  index.add("K2", Licence{.Id = "third"});
  for (int i = 0; i < 5000; ++i) index.add("many-" + std::to_string(i), Licence{.Id = "x"});
  EXPECT_EQ(index.match("K1")->Id, "first");
  EXPECT_EQ(index.match("K2")->Id, "third");
  EXPECT_EQ(index.size(), 5003u);
  EXPECT_EQ(index.match("many-4999")->Id, "x") << "found after the table grew";
}

TEST(CreatedLicence, HoldsWhatTheCreateSent) {
  techdata::Subscription sub;
  sub.SfID = "a0X1";
  sub.SfName = "LIC-1";
  const Licence withDefault = createdLicence(sub);
  EXPECT_EQ(withDefault.Id, "a0X1");
  EXPECT_EQ(withDefault.Name, "LIC-1");
  EXPECT_EQ(withDefault.Compte, "0012p00002MLt0VAAT");
  sub.SfAccountID = "001X";
  EXPECT_EQ(createdLicence(sub).Compte, "001X");
}

}  // namespace
}  // namespace seatrelay::salesforce

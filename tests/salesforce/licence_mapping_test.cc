// The licence mapping: fields, sent types, the account default and the expiry date.
#include "salesforce/licence_mapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "salesforce/api/record.h"
#include "salesforce/field_dates.h"
#include "salesforce/licence_test_data.h"

namespace seatrelay::salesforce {
namespace {

using api::recordBody;
using testdata::sampleSubscription;

// The console log at info level, restored afterwards, and its output captured.
class MappingLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = platform::console().level();
    platform::console().setLevel(platform::LogLevel::Info);
  }
  void TearDown() override { platform::console().setLevel(saved_); }

 private:
  platform::LogLevel saved_ = platform::LogLevel::Info;
};

TEST(LicenceMapping, CreateBodyIsTheGoldenBody) {
  const Record record =
      licenceRecord(sampleSubscription(), "SUB-1", LicenceWrite::Create, testdata::kLicenceObject);
  EXPECT_EQ(record.objectName, "Licence_Microsoft_365__c");
  EXPECT_EQ(recordBody(record), testdata::kCreateBody);
  EXPECT_EQ(record.field("Id"), nullptr);
}

// kMappedFields names what --check and the bulk query read: exactly what a create sets.
TEST(LicenceMapping, MappedFieldsAreTheFieldsACreateSets) {
  const Record record =
      licenceRecord(sampleSubscription(), "SUB-1", LicenceWrite::Create, testdata::kLicenceObject);
  std::vector<std::string> set;
  for (const auto& [name, value] : record.fields) set.push_back(name);
  EXPECT_EQ(set, std::vector<std::string>(kMappedFields.begin(), kMappedFields.end()));
}

TEST(LicenceMapping, UpdateBodyIsTheGoldenBodyAndTheRecordNamesTheID) {
  const Record record =
      licenceRecord(sampleSubscription(), "SUB-1", LicenceWrite::Update, testdata::kLicenceObject);
  EXPECT_EQ(recordBody(record), testdata::kUpdateBody);
  EXPECT_EQ(record.text("Id"), "a0X5E000001AbCdUAK");
  EXPECT_EQ(record.field("Compte__c"), nullptr);
}

TEST(LicenceMapping, LeavesTheExpiryDateOutWhenItIsEmpty) {
  techdata::Subscription sub = sampleSubscription();
  sub.AdditionalData.NceExpirationDate.clear();
  EXPECT_EQ(recordBody(licenceRecord(sub, "SUB-1", LicenceWrite::Create, testdata::kLicenceObject)),
            testdata::kCreateBodyWithoutExpiry);
  EXPECT_EQ(recordBody(licenceRecord(sub, "SUB-1", LicenceWrite::Update, testdata::kLicenceObject)),
            testdata::kUpdateBodyWithoutExpiry);
}

TEST(LicenceMapping, CreateNamesTheDefaultAccountOnlyWhenTheSubscriptionHasNone) {
  techdata::Subscription sub = sampleSubscription();
  sub.SfAccountID = "";
  EXPECT_EQ(
      licenceRecord(sub, "k", LicenceWrite::Create, testdata::kLicenceObject).text("Compte__c"),
      "0012p00002MLt0VAAT");
  EXPECT_EQ(sub.SfAccountID, "");
  sub.SfAccountID = "001AAA";
  EXPECT_EQ(
      licenceRecord(sub, "k", LicenceWrite::Create, testdata::kLicenceObject).text("Compte__c"),
      "001AAA");
}

TEST(LicenceMapping, AutoRenewIsTrueForTheExactTextOnly) {
  const struct {
    const char* status;
    bool on;
  } cases[] = {{"AutoRenewOn", true},   {"AutoRenewOff", false}, {"autorenewon", false},
               {"AutoRenewOn ", false}, {" AutoRenewOn", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    techdata::Subscription sub = sampleSubscription();
    sub.AdditionalData.NceAutoRenewStatus = c.status;
    for (LicenceWrite write : {LicenceWrite::Create, LicenceWrite::Update}) {
      const Record record = licenceRecord(sub, "k", write, testdata::kLicenceObject);
      const json::Value* value = record.field("NCE_Autorenew__c");
      ASSERT_NE(value, nullptr);
      ASSERT_NE(value->asBool(), nullptr);
      EXPECT_EQ(*value->asBool(), c.on);
    }
  }
}

TEST(LicenceMapping, SendsNumbersAndEmptyTextsWhateverTheirValue) {
  techdata::Subscription sub;
  sub.UnitPrice = 12;
  const std::string whole =
      recordBody(licenceRecord(sub, "", LicenceWrite::Create, testdata::kLicenceObject));
  EXPECT_EQ(whole,
            R"({"Client_final__c":"","Compte__c":"0012p00002MLt0VAAT","Date_de_creation__c":"",)"
            R"("Date_de_mise_jour__c":"","Email_client_final__c":"","ExternalId__c":"",)"
            R"("Methode_de_facturation__c":"","NCE_Autorenew__c":false,"NCE_Frequence__c":"",)"
            R"("NCE_Term__c":0,"N_commande_Techdata__c":"","PO_Calvetrix__c":"",)"
            R"("Prix_unitaire__c":12,"Produit__c":"","Quantit__c":0,"SKU__c":"","Statut__c":""})");
  sub.UnitPrice = 12.5;
  sub.Quantity = -3;
  const Record record = licenceRecord(sub, "", LicenceWrite::Update, testdata::kLicenceObject);
  EXPECT_EQ(json::write(*record.field("Prix_unitaire__c")), "12.5");
  EXPECT_EQ(json::write(*record.field("Quantit__c")), "-3");
}

// The one-record writes send licenceBody(); it must be the mapped record's body byte for byte,
// whatever the subscription holds.
TEST(LicenceMapping, TheDirectBodyIsTheMappedRecordsBody) {
  std::vector<std::pair<std::string, techdata::Subscription>> cases;
  cases.emplace_back("the sample", sampleSubscription());
  cases.emplace_back("empty", techdata::Subscription{});
  techdata::Subscription sub = sampleSubscription();
  sub.AdditionalData.NceExpirationDate.clear();
  sub.SfAccountID.clear();
  cases.emplace_back("no expiry, no account", sub);
  sub = sampleSubscription();
  sub.Company = "Caf\xC3\xA9 \"<&>\" \xE2\x80\xA8\x01\xFF";
  sub.Name = std::string("nul\0inside", 11);
  sub.UnitPrice = 1e21;
  sub.Quantity = -9223372036854775807 - 1;
  sub.AdditionalData.NceCommitmentTerm = 36;
  sub.AdditionalData.NceAutoRenewStatus = "AutoRenewOn";
  cases.emplace_back("escapes, bad UTF-8, extremes", sub);
  sub.UnitPrice = std::numeric_limits<double>::quiet_NaN();
  cases.emplace_back("a price that is not a number", sub);
  sub.UnitPrice = -0.000001;
  cases.emplace_back("a small negative price", sub);
  for (const auto& [name, subscription] : cases) {
    SCOPED_TRACE(name);
    for (const std::string_view key : {"SUB-1", "", "k\"ey"}) {
      for (LicenceWrite write : {LicenceWrite::Create, LicenceWrite::Update}) {
        EXPECT_EQ(licenceBody(subscription, key, write),
                  recordBody(licenceRecord(subscription, key, write, testdata::kLicenceObject)));
      }
    }
  }
}

TEST_F(MappingLogTest, ConvertsTheExpiryDateOrStopsWithTheReadersErrorAlone) {
  const struct {
    const char* given;
    const char* sent;  // nullptr: the conversion stops the run
  } cases[] = {
      {"2024-03-01T00:00:00+0000", "2024-03-01T00:00:00Z"},
      {"2024-03-01T09:05:07.250+0000", "2024-03-01T09:05:07Z"},
      {"2024-03-01T9:05:07,5+0000", "2024-03-01T09:05:07Z"},
      {"2024-02-29T23:59:59+0000", "2024-02-29T23:59:59Z"},
      {"2023-02-29T00:00:00+0000", nullptr},
      {"2024-03-01T00:00:00Z", nullptr},
      {"2024-03-01T00:00:00+0100", nullptr},
      {"2024-03-01", nullptr},
      {"2024-03-01T24:00:00+0000", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    techdata::Subscription sub = sampleSubscription();
    sub.AdditionalData.NceExpirationDate = c.given;
    for (LicenceWrite write : {LicenceWrite::Create, LicenceWrite::Update}) {
      ::testing::internal::CaptureStdout();
      std::string sent;
      bool stopped = false;
      try {
        sent =
            licenceRecord(sub, "k", write, testdata::kLicenceObject).text("NCE_Date_expiration__c");
      } catch (const platform::FatalStop&) {
        stopped = true;
      }
      const std::string out = ::testing::internal::GetCapturedStdout();
      // The body written straight from the subscription stops alike.
      ::testing::internal::CaptureStdout();
      bool bodyStopped = false;
      try {
        (void)licenceBody(sub, "k", write);
      } catch (const platform::FatalStop&) {
        bodyStopped = true;
      }
      const std::string bodyOut = ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(bodyStopped, stopped);
      EXPECT_EQ(bodyOut.substr(std::min(bodyOut.size(), std::size_t{24})),
                out.substr(std::min(out.size(), std::size_t{24})));  // past the time stamp
      if (c.sent != nullptr) {
        EXPECT_FALSE(stopped);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(out, "");
      } else {
        ASSERT_TRUE(stopped);
        const auto error = parseExpiryDate(c.given);
        ASSERT_FALSE(error);
        EXPECT_NE(out.find("[FTAL]"), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with(" " + error.error() + "\n")) << out;
        EXPECT_NE(out.find(c.given), std::string::npos) << out;
      }
    }
  }
}

}  // namespace
}  // namespace seatrelay::salesforce

// The licence update and create as the fake Salesforce receives and answers them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "salesforce/field_dates.h"
#include "salesforce/licence_mapping.h"
#include "salesforce/licence_test_data.h"
#include "salesforce/sandbox_fixture.h"

namespace seatrelay::salesforce {
namespace {

using testdata::sampleSubscription;
using testing::kSobjects;

// A field of a record held by the sandbox, as text.
std::string heldText(const json::Object& record, std::string_view name) {
  return Record{.objectName = "", .fields = record}.text(name);
}

class LicenceWriteTest : public testing::SalesforceTest {
 protected:
  void SetUp() override {
    // The licence record that sampleSubscription() names by its SfID.
    scenario_.salesforce.records = {json::Object{{"Id", "a0X5E000001AbCdUAK"},
                                                 {"Name", "LIC-000042"},
                                                 {"ExternalId__c", "SUB-1"},
                                                 {"Compte__c", "001AAAACCOUNT"}}};
    start();
  }
};

TEST_F(LicenceWriteTest, UpdateSendsTheBodyToTheRecordsPath) {
  for (bool withExpiry : {true, false}) {
    SCOPED_TRACE(withExpiry ? "with expiry date" : "without expiry date");
    Session session = signedIn();
    techdata::Subscription sub = sampleSubscription();
    if (!withExpiry) sub.AdditionalData.NceExpirationDate.clear();
    bool accepted = false;
    EXPECT_FALSE(
        run([&] { accepted = updateSFmsft(sub, session, "SUB-1", testdata::kLicenceObject); }));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(output_.out.empty());
    EXPECT_EQ(output_.err, std::vector<std::string>{
                               "salesforce: update Licence_Microsoft_365__c: a0X5E000001AbCdUAK "
                               "updated, answer: "});

    const auto logged = requests();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, "PATCH");
    EXPECT_EQ(logged[0].target, std::string(kSobjects) + "a0X5E000001AbCdUAK");
    EXPECT_EQ(logged[0].body,
              withExpiry ? testdata::kUpdateBody : testdata::kUpdateBodyWithoutExpiry);
    EXPECT_EQ(header(logged[0], "Authorization"), "Bearer " + scenario_.salesforce.sessionID);
    EXPECT_EQ(header(logged[0], "Content-Type"), "application/json");
  }
  // The account stays as Salesforce held it.
  EXPECT_EQ(heldText(sandbox().salesforce().records().at(0), "Compte__c"), "001AAAACCOUNT");
}

TEST_F(LicenceWriteTest, UpdateIsNotAcceptedWhenRefusedOrWithoutID) {
  Session session = signedIn();
  techdata::Subscription unknown = sampleSubscription();
  unknown.SfID = "a0X000000000000AAA";
  EXPECT_FALSE(updateSFmsft(unknown, session, "SUB-1", testdata::kLicenceObject));
  EXPECT_EQ(requests().size(), 1u);

  sandbox().requests().clear();
  failWith("PATCH", std::string(kSobjects) + "a0X5E000001AbCdUAK", false, 400,
           R"([{"message":"Statut__c: bad value for restricted picklist field: Active",)"
           R"("errorCode":"INVALID_OR_NULL_FOR_RESTRICTED_PICKLIST","fields":["Statut__c"]}])");
  bool accepted = true;
  EXPECT_FALSE(run([&] {
    accepted = updateSFmsft(sampleSubscription(), session, "SUB-1", testdata::kLicenceObject);
  }));
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(output_.out.empty());
  EXPECT_TRUE(
      diagnosed("PATCH answered with status 400 (INVALID_OR_NULL_FOR_RESTRICTED_PICKLIST: "
                "Statut__c: bad value for restricted picklist field: Active)"));
  EXPECT_EQ(requests().size(), 1u);

  sandbox().requests().clear();
  techdata::Subscription withoutID = sampleSubscription();
  withoutID.SfID.clear();
  EXPECT_FALSE(updateSFmsft(withoutID, session, "SUB-1", testdata::kLicenceObject));
  EXPECT_TRUE(requests().empty());
}

TEST_F(LicenceWriteTest, CreateSendsTheBodyAndReadsTheRecordBack) {
  for (bool withExpiry : {true, false}) {
    SCOPED_TRACE(withExpiry ? "with expiry date" : "without expiry date");
    Session session = signedIn();
    techdata::Subscription sub = sampleSubscription();
    if (!withExpiry) sub.AdditionalData.NceExpirationDate.clear();
    CreatedLicence created;
    EXPECT_FALSE(
        run([&] { created = createSFmsft(sub, session, "SUB-1", testdata::kLicenceObject); }));
    EXPECT_TRUE(output_.out.empty());
    EXPECT_TRUE(output_.err.empty());

    const auto logged = requests();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].method, "POST");
    EXPECT_EQ(logged[0].target, kSobjects);
    EXPECT_EQ(logged[0].body,
              withExpiry ? testdata::kCreateBody : testdata::kCreateBodyWithoutExpiry);
    EXPECT_EQ(header(logged[0], "Content-Type"), "application/json");
    EXPECT_EQ(logged[1].method, "GET");
    EXPECT_EQ(logged[1].target, std::string(kSobjects) + created.sfID);
    EXPECT_EQ(logged[1].body, "");
    EXPECT_EQ(header(logged[1], "Authorization"), "Bearer " + scenario_.salesforce.sessionID);

    const auto held = sandbox().salesforce().records();
    EXPECT_EQ(created.sfID, heldText(held.back(), "Id"));
    EXPECT_EQ(created.sfName, heldText(held.back(), "Name"));
    EXPECT_TRUE(created.sfName.starts_with("LIC-")) << created.sfName;
  }
}

TEST_F(LicenceWriteTest, CreateNamesTheDefaultAccountWhenTheSubscriptionHasNone) {
  Session session = signedIn();
  techdata::Subscription sub = sampleSubscription();
  sub.SfAccountID.clear();
  EXPECT_FALSE(createSFmsft(sub, session, "SUB-1", testdata::kLicenceObject).sfID.empty());
  const std::string body = requests().at(0).body;
  EXPECT_NE(body.find(R"("Compte__c":"0012p00002MLt0VAAT")"), std::string::npos) << body;
}

TEST_F(LicenceWriteTest, ACreateNotAcceptedGivesTwoEmptyTextsAndNoReadBack) {
  const struct {
    const char* name;
    int status;
    const char* body;
    const char* line;
  } cases[] = {
      {"success false", 201,
       R"({"id":"a0Xsb0000000099AAA","success":false,"errors":[{"statusCode":"DUPLICATE_VALUE",)"
       R"("message":"duplicate value found: ExternalId__c","fields":["ExternalId__c"]}]})",
       "not accepted (DUPLICATE_VALUE: duplicate value found: ExternalId__c)"},
      {"empty id", 201, R"({"id":"","success":true,"errors":[]})", "not accepted"},
      {"no success member", 201, R"({"id":"a0Xsb0000000099AAA"})", "not accepted"},
      {"not an object", 201, R"(["a0Xsb0000000099AAA"])", "decoding the answer failed"},
      {"not JSON", 201, R"({"id":"a0Xsb0000000099AAA","success":true)",
       "decoding the answer failed"},
      {"success a text", 201, R"({"id":"a0Xsb0000000099AAA","success":"true"})", "not accepted"},
      {"id a number", 201, R"({"id":99,"success":true})", "not accepted"},
      {"the later success false", 201,
       R"({"success":true,"id":"a0Xsb0000000099AAA","success":false,"errors":[]})", "not accepted"},
      {"the later id empty", 201, R"({"id":"a0Xsb0000000099AAA","success":true,"id":""})",
       "not accepted"},
      {"refused", 400,
       R"([{"message":"Required fields are missing: [Compte__c]",)"
       R"("errorCode":"REQUIRED_FIELD_MISSING","fields":["Compte__c"]}])",
       "sending the request failed: general failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = signedIn();
    sandbox().faults().clear();
    failWith("POST", std::string(kSobjects), false, c.status, c.body);
    CreatedLicence created{"unset", "unset"};
    EXPECT_FALSE(run([&] {
      created = createSFmsft(sampleSubscription(), session, "SUB-1", testdata::kLicenceObject);
    }));
    EXPECT_EQ(created.sfID, "");
    EXPECT_EQ(created.sfName, "");
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_TRUE(output_.out.empty());
    EXPECT_TRUE(diagnosed(std::string("create Licence_Microsoft_365__c: ") + c.line));
  }
}

TEST_F(LicenceWriteTest, ARefusedReadBackGivesTwoEmptyTexts) {
  Session session = signedIn();
  failWith("GET", std::string(kSobjects), true, 404,
           R"([{"errorCode":"NOT_FOUND","message":"The requested resource does not exist"}])");
  const CreatedLicence created =
      createSFmsft(sampleSubscription(), session, "SUB-1", testdata::kLicenceObject);
  EXPECT_EQ(created.sfID, "");
  EXPECT_EQ(created.sfName, "");
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(sandbox().salesforce().records().size(), 2u);  // created all the same
}

TEST_F(LicenceWriteTest, ABadExpiryDateStopsBeforeAnythingIsSent) {
  Session session = signedIn();
  techdata::Subscription sub = sampleSubscription();
  sub.AdditionalData.NceExpirationDate = "2024-03-01";
  const auto error = parseExpiryDate("2024-03-01");
  ASSERT_FALSE(error);
  const std::function<void()> attempts[] = {
      [&] { createSFmsft(sub, session, "SUB-1", testdata::kLicenceObject); },
      [&] { updateSFmsft(sub, session, "SUB-1", testdata::kLicenceObject); },
      [&] {
        sub.SfID.clear();
        updateSFmsft(sub, session, "SUB-1", testdata::kLicenceObject);
      },
  };
  for (const auto& attempt : attempts) {
    EXPECT_TRUE(run(attempt));
    EXPECT_EQ(output_.out, std::vector<std::string>{"[FTAL] " + error.error()});
    EXPECT_TRUE(output_.err.empty());
  }
  EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace seatrelay::salesforce

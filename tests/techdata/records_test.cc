// Tests of the Tech Data records: decoding answers by the reading rules (types, letter case,
// duplicates, nulls, failures) and the exact bytes of the subscription document.
#include "techdata/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace seatrelay::techdata {
namespace {

// A subscriptions page holding `subscriptions` as its array, inside the usual envelope.
std::string page(const std::string& subscriptions) {
  return R"({"Result":"Success","BodyText":{"totalRecords":1,"totalPages":1,"page":1,)"
         R"("recordsPerPage":50,"subscriptions":)" +
         subscriptions + R"(},"Key":7})";
}

// A page with one subscription "S1" whose object is `members` (without braces).
std::string pageWith(const std::string& members) { return page(R"([{"S1":{)" + members + "}}]"); }

// The subscription "S1" of a decoded page; fails the test when absent.
const Subscription& first(const TechDataSubscriptions& record) {
  // Static, so that the reference returned after a failure stays valid. ADD_FAILURE records the
  // failure without ending the test, so callers go on with an empty subscription.
  static const Subscription kNone;
  if (record.BodyText.Subscriptions.empty() || !record.BodyText.Subscriptions[0].contains("S1")) {
    ADD_FAILURE() << "no subscription S1";
    return kNone;
  }
  return record.BodyText.Subscriptions[0].at("S1");
}

// Tries the same values at five integer fields, from the top level down to a history entry, so the
// rule and the path in the failure text are checked at each depth. Every body also carries a sku,
// to show whether decoding continued.
TEST(DecodeAnswer, IntegerFieldsTakeOnlyPlainIntegers) {
  struct Place {
    const char* body;  // "@" stands for the value under test
    const char* path;  // as named in the failure text
  };
  const Place places[] = {
      {R"({"BodyText":{"subscriptions":[{"S1":{"quantity":@,"sku":"K"}}]}})",
       R"(BodyText.subscriptions[0]["S1"].quantity)"},
      {R"({"BodyText":{"subscriptions":[{"S1":{"additionalData":{"nceCommitmentTerm":@},)"
       R"("sku":"K"}}]}})",
       R"(BodyText.subscriptions[0]["S1"].additionalData.nceCommitmentTerm)"},
      {R"({"BodyText":{"subscriptions":[{"S1":{"subscriptionHistory":[{"totalSeats":@}],)"
       R"("sku":"K"}}]}})",
       R"(BodyText.subscriptions[0]["S1"].subscriptionHistory[0].totalSeats)"},
      {R"({"BodyText":{"totalPages":@,"subscriptions":[{"S1":{"sku":"K"}}]}})",
       "BodyText.totalPages"},
      {R"({"Key":@,"BodyText":{"subscriptions":[{"S1":{"sku":"K"}}]}})", "Key"},
  };
  // The body is taken by value, so the template stays intact for the next value. It must contain
  // an @: without one, find gives npos and replace throws.
  const auto with = [](std::string body, const std::string& value) {
    return body.replace(body.find('@'), 1, value);
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.path);
    TechDataSubscriptions good;
    EXPECT_EQ(decodeAnswer(with(place.body, "-5"), good), std::nullopt);
    // 5.0 and 5e0 equal five but are written with a fraction or an exponent, the quoted 5 is a
    // string, and 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds.
    for (const char* bad : {"5.0", "5e0", R"("5")", "9223372036854775808", "true"}) {
      SCOPED_TRACE(bad);
      TechDataSubscriptions record;
      const auto failure = decodeAnswer(with(place.body, bad), record);
      ASSERT_TRUE(failure.has_value());
      EXPECT_NE(failure->find(std::string(" into field ") + place.path + " (integer)"),
                std::string::npos)
          << *failure;
      EXPECT_EQ(first(record).Sku, "K");  // decoding went on past the bad value
    }
  }
}

// Three members are wrong. The one that comes first in the answer is named with its value and the
// other two are counted; quantity is named although name precedes it in the document that toJson
// writes.
TEST(DecodeAnswer, NamesTheValueAndFieldInTheFailure) {
  TechDataSubscriptions record;
  const auto failure =
      decodeAnswer(pageWith(R"("quantity":"5","unitPrice":1e999,"name":12345)"), record);
  EXPECT_EQ(failure, R"(TechDataSubscriptions: cannot decode string "5" into field )"
                     R"(BodyText.subscriptions[0]["S1"].quantity (integer) (and 2 more))");
  returnLogin token;
  // The digits do not appear in the text: a number offered to a text field is named by its kind
  // alone, so a token sent as a number stays out of the failure.
  EXPECT_EQ(decodeAnswer(R"({"access_token":987654321})", token),
            "returnLogin: cannot decode number into field access_token (text)");
  EXPECT_EQ(decodeAnswer("[1]", token),
            "returnLogin: cannot decode array into the answer (object)");
  const auto cut = decodeAnswer(R"({"access_token":"abc)", token);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->rfind("returnLogin: invalid JSON at byte ", 0), 0u) << *cut;
}

// toJson writes the double, not the literal that was read: 12.0 comes out as 12 and 1.5E2 as 150.
// The exponent form starts at 1e21 for large numbers and below 0.000001 for small ones, so
// 0.0000001 becomes 1e-7. The sign of -0 is kept.
TEST(DecodeAnswer, WritesTheFloatAsEcmaScriptDoes) {
  struct Case {
    const char* literal;
    const char* written;
  };
  const Case cases[] = {
      {"12", "12"},          {"12.0", "12"},           {"0.1", "0.1"},   {"1e21", "1e+21"},
      {"0.0000001", "1e-7"}, {"0.000001", "0.000001"}, {"-0.5", "-0.5"}, {"-0", "-0"},
      {"1e-400", "0"},       {"1.5E2", "150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    TechDataSubscriptions record;
    ASSERT_EQ(decodeAnswer(pageWith(std::string(R"("unitPrice":)") + c.literal), record),
              std::nullopt);
    // The comma closes the number, so that an expected 12 does not match 12.5. It relies on
    // unitPrice not being the last member.
    EXPECT_NE(toJson(first(record)).find(std::string(R"("unitPrice":)") + c.written + ","),
              std::string::npos);
  }
  // Too large and too small differ: 1e-400 above becomes 0 without a failure, while 1e999 is a
  // failure that leaves the field at 0 and lets decoding go on to the sku.
  TechDataSubscriptions record;
  EXPECT_TRUE(decodeAnswer(pageWith(R"("unitPrice":1e999,"sku":"K")"), record).has_value());
  EXPECT_EQ(first(record).UnitPrice, 0);
  EXPECT_EQ(first(record).Sku, "K");
}

// Besides upper and lower case, two characters outside ASCII match under Unicode case folding:
// U+017F, the long s, equals s, and U+212A, the Kelvin sign, equals k. A decoder that folds only
// ASCII letters would lose Sku and Key here.
TEST(DecodeAnswer, MatchesMemberNamesIgnoringCase) {
  TechDataSubscriptions record;
  // The UTF-8 bytes stand in ordinary literals because raw ones do not read escapes. The last pair
  // must stay split: in one literal the e of ey would count as a further hex digit of \xAA.
  const std::string body =
      R"({"result":"Success","bodyText":{"TotalPages":3,"SUBSCRIPTIONS":[{"S1":{)"
      R"("additionaldata":{"mssubscriptionid":"ms-1"},"VendorName":"Microsoft",)"
      "\"\xC5\xBF"
      R"(ku":"long-s","\u212Aey":"not a field of a subscription"}}]},)"
      "\"\xE2\x84\xAA"
      R"(ey":9})";
  ASSERT_EQ(decodeAnswer(body, record), std::nullopt);
  EXPECT_EQ(record.Result, "Success");
  EXPECT_EQ(record.BodyText.TotalPages, 3);
  EXPECT_EQ(record.Key, 9);
  const Subscription& s = first(record);
  EXPECT_EQ(s.AdditionalData.MsSubscriptionID, "ms-1");
  EXPECT_EQ(s.VendorName, "Microsoft");
  EXPECT_EQ(s.Sku, "long-s");

  // access_tokens only begins like a known name. Names must match as a whole, so it is skipped and
  // does not overwrite t.
  returnLogin token;
  EXPECT_EQ(
      decodeAnswer(R"({"ACCESS_TOKEN":"t","Token_Type":"Bearer","access_tokens":"x"})", token),
      std::nullopt);
  EXPECT_EQ(token, (returnLogin{"t", "Bearer", 0}));
}

// Two answers that differ only in noise must give equal records. Unknown members stand at several
// levels, some with nested values, and status, sf_id and additionalData are null. Comparing whole
// records also catches a value that lands in an unexpected field.
TEST(DecodeAnswer, SkipsUnknownMembersAndNulls) {
  const std::string clean =
      pageWith(R"("name":"Plan","quantity":3,"subscriptionHistory":[{"sku":"a"}])");
  const std::string noisy =
      R"({"extra":{"deep":[1,{"x":null}]},"Result":"Success","BodyText":{"totalRecords":1,)"
      R"("totalPages":1,"page":1,"recordsPerPage":50,"more":[],"subscriptions":[{"S1":{)"
      R"("name":"Plan","unknown":"u","quantity":3,"status":null,"sf_id":null,)"
      R"("subscriptionHistory":[{"sku":"a","note":{"n":1}}],"additionalData":null}}]},)"
      R"("Key":7,"tail":true})";
  TechDataSubscriptions expected;
  TechDataSubscriptions record;
  ASSERT_EQ(decodeAnswer(clean, expected), std::nullopt);
  ASSERT_EQ(decodeAnswer(noisy, record), std::nullopt);
  EXPECT_EQ(record, expected);
}

// The record is empty in each case, but for different reasons: null and {} bring nothing, the
// others fail. The answer cut short had a Result and a totalPages before the fault, and neither
// may remain.
TEST(DecodeAnswer, HandlesWholeAnswersOfEveryShape) {
  struct Case {
    const char* name;
    std::string body;
    bool ok;
  };
  const Case cases[] = {
      {"null literal", "null", true},
      {"null with white space", " null\n", true},
      {"empty object", "{}", true},
      {"empty body", "", false},
      {"white space only", "  ", false},
      {"cut short", R"({"Result":"Success","BodyText":{"totalPages":2)", false},
      {"array", "[]", false},
      {"string", R"("Success")", false},
      {"two values", "{} {}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TechDataSubscriptions record;
    EXPECT_EQ(decodeAnswer(c.body, record).has_value(), !c.ok);
    EXPECT_EQ(record, TechDataSubscriptions{});
  }
}

// Each array element gives one map keyed by member name, and sizes lists the expected entry
// counts: [{"A":{}},{"B":{},"C":{}}] gives 1 and 2. A null element still takes its place as an
// empty map, and a null subscription still makes an entry.
TEST(DecodeAnswer, TurnsEachArrayElementIntoOneMap) {
  struct Case {
    const char* name;
    std::string subscriptions;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {"empty array", "[]", {}},
      {"empty element", "[{}]", {0}},
      {"three members", R"([{"A":{},"B":{"sku":"b"},"C":{}}])", {3}},
      {"two elements", R"([{"A":{}},{"B":{},"C":{}}])", {1, 2}},
      {"null element", "[null]", {0}},
      {"null subscription", R"([{"A":null}])", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TechDataSubscriptions record;
    ASSERT_EQ(decodeAnswer(page(c.subscriptions), record), std::nullopt);
    ASSERT_EQ(record.BodyText.Subscriptions.size(), c.sizes.size());
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(record.BodyText.Subscriptions[i].size(), c.sizes[i]);
    }
  }
  // A repeated key in a map starts from a new record, so the sku x of the first A is gone. This
  // differs from a repeated additionalData, which keeps its earlier members.
  TechDataSubscriptions record;
  ASSERT_EQ(decodeAnswer(page(R"([{"A":{"name":"old","sku":"x"},"A":{"name":"new"}}])"), record),
            std::nullopt);
  EXPECT_EQ(record.BodyText.Subscriptions[0].at("A").Name, "new");
  EXPECT_EQ(record.BodyText.Subscriptions[0].at("A").Sku, "")
      << "a fresh record for the later value";
}

// The rule depends on the kind of field. The name goes from a to b, the history of two entries
// gives way to the later list of one, and additionalData ends with both domain and listingName.
TEST(DecodeAnswer, LetsALaterDuplicateMemberWin) {
  TechDataSubscriptions record;
  ASSERT_EQ(decodeAnswer(pageWith(R"("name":"a","quantity":1,"name":"b",)"
                                  R"("additionalData":{"domain":"d"},)"
                                  R"("additionalData":{"listingName":"l"},)"
                                  R"("subscriptionHistory":[{"sku":"1"},{"sku":"2"}],)"
                                  R"("subscriptionHistory":[{"sku":"3"}])"),
                         record),
            std::nullopt);
  const Subscription& s = first(record);
  EXPECT_EQ(s.Name, "b");
  EXPECT_EQ(s.Quantity, 1);
  EXPECT_EQ(s.AdditionalData.Domain, "d") << "a nested record is decoded into, not replaced";
  EXPECT_EQ(s.AdditionalData.ListingName, "l");
  ASSERT_TRUE(s.SubscriptionHistory.has_value());
  ASSERT_EQ(s.SubscriptionHistory->size(), 1u);
  EXPECT_EQ((*s.SubscriptionHistory)[0].Sku, "3");
}

// An absent and a null history are both written null, while [] is written [], so the field has to
// be an optional list; treating an empty list as no list would change the document.
TEST(DecodeAnswer, KeepsTheThreeStatesOfTheHistory) {
  struct Case {
    const char* name;
    std::string members;
    const char* written;
  };
  const Case cases[] = {
      {"absent", R"("sku":"K")", R"("subscriptionHistory":null,)"},
      {"null", R"("subscriptionHistory":null)", R"("subscriptionHistory":null,)"},
      {"empty", R"("subscriptionHistory":[])", R"("subscriptionHistory":[],)"},
      {"two entries", R"("subscriptionHistory":[{"sku":"a","totalSeats":2},{}])",
       R"("subscriptionHistory":[{"createdBy":"","createdOn":"","message":"","sku":"a",)"
       R"("totalSeats":2},{"createdBy":"","createdOn":"","message":"","sku":"","totalSeats":0}],)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TechDataSubscriptions record;
    ASSERT_EQ(decodeAnswer(pageWith(c.members), record), std::nullopt);
    EXPECT_NE(toJson(first(record)).find(c.written), std::string::npos) << toJson(first(record));
  }
  // A wrong element keeps its place as a default entry, so the count still equals that of the
  // answer and later entries would not move up.
  TechDataSubscriptions record;
  EXPECT_TRUE(
      decodeAnswer(pageWith(R"("subscriptionHistory":[{"sku":"a"},"b"])"), record).has_value());
  ASSERT_EQ(first(record).SubscriptionHistory->size(), 2u);
  EXPECT_EQ((*first(record).SubscriptionHistory)[1], SubscriptionHistoryEntry{});
}

// The two pages disagree on this field: the end-customers page wants a string, the subscriptions
// page an integer. Each record first gets the other's form, which fails but still lets the
// totalPages after it be read as 4, and then its own.
TEST(DecodeAnswer, ChecksTheTypeOfTotalRecordsPerPage) {
  TechEndCustomers customers;
  EXPECT_TRUE(
      decodeAnswer(R"({"BodyText":{"totalRecords":2,"totalPages":4}})", customers).has_value());
  EXPECT_EQ(customers.BodyText.TotalPages, 4);
  customers = {};
  EXPECT_EQ(decodeAnswer(R"({"BodyText":{"totalRecords":"2"}})", customers), std::nullopt);
  EXPECT_EQ(customers.BodyText.TotalRecords, "2");

  TechDataSubscriptions subscriptions;
  EXPECT_TRUE(decodeAnswer(R"({"BodyText":{"totalRecords":"2","totalPages":4}})", subscriptions)
                  .has_value());
  EXPECT_EQ(subscriptions.BodyText.TotalPages, 4);
  subscriptions = {};
  EXPECT_EQ(decodeAnswer(R"({"BodyText":{"totalRecords":2}})", subscriptions), std::nullopt);
  EXPECT_EQ(subscriptions.BodyText.TotalRecords, 2);
}

TEST(DecodeAnswer, FillsTheEndCustomersPage) {
  TechEndCustomers record;
  ASSERT_EQ(decodeAnswer(R"({"Result":"Success","BodyText":{"totalRecords":"2","totalPages":1,)"
                         R"("page":1,"recordsPerPage":100,"endCustomersDetails":[)"
                         R"({"endCustomerId":"1001","companyName":"Caf\u00e9 & Co","city":"Lyon",)"
                         R"("postalCode":"69001","createdOn":"2021-04-01"},)"
                         R"({"endCustomerId":"1002","companyName":"Beta"}]},"Key":0})",
                         record),
            std::nullopt);
  ASSERT_EQ(record.BodyText.EndCustomersDetails.size(), 2u);
  const EndCustomersDetails& c = record.BodyText.EndCustomersDetails[0];
  EXPECT_EQ(c.EndCustomerID, "1001");
  EXPECT_EQ(c.CompanyName, "Caf\xC3\xA9 & Co");
  EXPECT_EQ(c.City, "Lyon");
  EXPECT_EQ(c.PostalCode, "69001");
  EXPECT_EQ(c.CreatedOn, "2021-04-01");
  EXPECT_EQ(record.BodyText.EndCustomersDetails[1].CompanyName, "Beta");
  EXPECT_EQ(record.BodyText.RecordsPerPage, 100);
}

// A wrong type, unlike broken JSON, does not empty the record: both texts are filled although a
// failure is returned, and ExpiresIn stays 0. A caller must therefore not take a failure to mean
// an empty record. The text quotes 3599 but nothing of the token.
TEST(DecodeAnswer, FillsTheTokenEvenWhenExpiryIsAString) {
  returnLogin token;
  const auto failure = decodeAnswer(
      R"({"access_token":"eyJhbGciOi.secret","token_type":"Bearer","expires_in":"3599"})", token);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure,
            R"(returnLogin: cannot decode string "3599" into field expires_in (integer))");
  EXPECT_EQ(token.AccessToken, "eyJhbGciOi.secret");
  EXPECT_EQ(token.TokenType, "Bearer");
  EXPECT_EQ(token.ExpiresIn, 0);
}

TEST(ToJson, EscapesTextsForTheDocument) {
  Subscription s;
  s.Name = "<Plan & Co>";
  s.Company = "Soci\xC3\xA9t\xC3\xA9 \"A\"\n";
  s.Article = "bad\xFFutf8";
  const std::string json = toJson(s);
  EXPECT_NE(json.find(R"("name":"\u003cPlan \u0026 Co\u003e")"), std::string::npos);
  EXPECT_NE(json.find("\"company\":\"Soci\xC3\xA9t\xC3\xA9 \\\"A\\\"\\n\""), std::string::npos);
  EXPECT_NE(json.find(R"("article":"bad\ufffdutf8")"), std::string::npos);
}

TEST(ToJson, WritesTheWholeDocumentInFieldOrder) {
  TechDataSubscriptions record;
  ASSERT_EQ(
      decodeAnswer(
          page(R"([{"8f3c2a10-77be-4c1e-9a55-0d2b6c1e4f21":{"additionalData":{)"
               R"("domain":"contoso.onmicrosoft.com","MsSubscriptionId":"b2f1e0c4",)"
               R"("microsoftId":"9a8b7c6d","nceAutoRenewStatus":"On","nceCommitmentTerm":12,)"
               R"("nceExpirationDate":"2024-05-31","billingFrequency":"Monthly",)"
               R"("microsoftProductType":"NCE","listingName":"Microsoft 365 Business Standard"},)"
               R"("article":"CFQ7TTC0LDPB:0001","company":"Contoso SARL",)"
               R"("createdDate":"2023-06-01T08:15:00Z","currencyCode":"EUR",)"
               R"("currencySymbol":"\u20ac","endCustomerEmail":"it@contoso.example",)"
               R"("endCustomerName":"Contoso","endCustomerPO":"PO-77","lineStatus":"Active",)"
               R"("name":"Microsoft 365 Business Standard","orderNumber":"SO-123456",)"
               R"("orderSource":"StreamOne","paymentMethod":"Invoice","productType":"License",)"
               R"("quantity":25,"resellerPO":"R-9","sku":"CFQ7TTC0LDPB:0001:P1Y:M",)"
               R"("status":"active","subscriptionHistory":[{"createdBy":"api",)"
               R"("createdOn":"2023-06-01","message":"Created","sku":"CFQ7TTC0LDPB",)"
               R"("totalSeats":20}],"unitPrice":10.5,"updatedDate":"2024-01-10T10:00:00Z",)"
               R"("vendorId":"MSFT","vendorName":"Microsoft"}}])"),
          record),
      std::nullopt);
  // A copy, so the sf members can be set without touching the record. The map key is not part of
  // the document, and sf_abonnement_id is left empty but must still be written.
  Subscription s = record.BodyText.Subscriptions.at(0).at("8f3c2a10-77be-4c1e-9a55-0d2b6c1e4f21");
  s.SfID = "a0B5g00000XyZ12EAF";
  s.SfName = "L-000123";
  s.SfAccountID = "0015g00000AbCdE";
  EXPECT_EQ(
      toJson(s),
      R"({"sf_id":"a0B5g00000XyZ12EAF","sf_name":"L-000123","sf_account_id":"0015g00000AbCdE",)"
      R"("sf_abonnement_id":"","additionalData":{"domain":"contoso.onmicrosoft.com",)"
      R"("MsSubscriptionId":"b2f1e0c4","microsoftId":"9a8b7c6d","nceAutoRenewStatus":"On",)"
      R"("nceCommitmentTerm":12,"nceExpirationDate":"2024-05-31","billingFrequency":"Monthly",)"
      R"("microsoftProductType":"NCE","listingName":"Microsoft 365 Business Standard"},)"
      R"("article":"CFQ7TTC0LDPB:0001","company":"Contoso SARL",)"
      R"("createdDate":"2023-06-01T08:15:00Z","currencyCode":"EUR",)"
      "\"currencySymbol\":\"\xE2\x82\xAC\","
      R"("endCustomerEmail":"it@contoso.example","endCustomerName":"Contoso",)"
      R"("endCustomerPO":"PO-77","lineStatus":"Active",)"
      R"("name":"Microsoft 365 Business Standard","orderNumber":"SO-123456",)"
      R"("orderSource":"StreamOne","paymentMethod":"Invoice","productType":"License",)"
      R"("quantity":25,"resellerPO":"R-9","sku":"CFQ7TTC0LDPB:0001:P1Y:M","status":"active",)"
      R"("subscriptionHistory":[{"createdBy":"api","createdOn":"2023-06-01",)"
      R"("message":"Created","sku":"CFQ7TTC0LDPB","totalSeats":20}],"unitPrice":10.5,)"
      R"("updatedDate":"2024-01-10T10:00:00Z","vendorId":"MSFT","vendorName":"Microsoft"})");
}

// No member is left out for being empty: texts are written as empty strings, numbers as 0 and the
// nested record with its members, while the history, which is absent, becomes null.
TEST(ToJson, WritesEveryMemberOfAnEmptySubscription) {
  EXPECT_EQ(toJson(Subscription{}),
            R"({"sf_id":"","sf_name":"","sf_account_id":"","sf_abonnement_id":"",)"
            R"("additionalData":{"domain":"","MsSubscriptionId":"","microsoftId":"",)"
            R"("nceAutoRenewStatus":"","nceCommitmentTerm":0,"nceExpirationDate":"",)"
            R"("billingFrequency":"","microsoftProductType":"","listingName":""},"article":"",)"
            R"("company":"","createdDate":"","currencyCode":"","currencySymbol":"",)"
            R"("endCustomerEmail":"","endCustomerName":"","endCustomerPO":"","lineStatus":"",)"
            R"("name":"","orderNumber":"","orderSource":"","paymentMethod":"","productType":"",)"
            R"("quantity":0,"resellerPO":"","sku":"","status":"","subscriptionHistory":null,)"
            R"("unitPrice":0,"updatedDate":"","vendorId":"","vendorName":""})");
}

}  // namespace
}  // namespace seatrelay::techdata

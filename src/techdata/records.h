// The records of the Tech Data answers (token, end-customer page, subscription page) and of a
// subscription, with their decoding from an answer body and the search-index document form of
// a subscription. Field names and order follow the system's own records; the JSON member names
// are in the field tables in records.cc, which serve both decoding and writing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seatrelay::techdata {

// The token endpoint's answer.
struct returnLogin {
  std::string AccessToken;     // "access_token"
  std::string TokenType;       // "token_type"
  std::int64_t ExpiresIn = 0;  // "expires_in"

  bool operator==(const returnLogin&) const = default;
};

// One end customer of the reseller.
struct EndCustomersDetails {
  std::string EndCustomerID;  // "endCustomerId"
  std::string CompanyName;
  std::string FirstName;
  std::string LastName;
  std::string Title;
  std::string Email;
  std::string Phone1;
  std::string Phone2;
  std::string AddressLine1;
  std::string AddressLine2;
  std::string City;
  std::string State;
  std::string Country;
  std::string CreatedOn;
  std::string PostalCode;

  bool operator==(const EndCustomersDetails&) const = default;
};

// The body of an end-customer page ("BodyText").
struct EndCustomersBody {
  std::string TotalRecords;  // a JSON string in this page
  std::int64_t TotalPages = 0;
  std::int64_t Page = 0;
  std::int64_t RecordsPerPage = 0;
  std::vector<techdata::EndCustomersDetails> EndCustomersDetails;

  bool operator==(const EndCustomersBody&) const = default;
};

// One page of end customers.
struct TechEndCustomers {
  std::string Result;
  EndCustomersBody BodyText;
  std::int64_t Key = 0;

  bool operator==(const TechEndCustomers&) const = default;
};

// The additional data of a subscription ("additionalData").
struct SubscriptionAdditionalData {
  std::string Domain;
  std::string MsSubscriptionID;  // "MsSubscriptionId"
  std::string MicrosoftID;       // "microsoftId"
  std::string NceAutoRenewStatus;
  std::int64_t NceCommitmentTerm = 0;
  std::string NceExpirationDate;
  std::string BillingFrequency;
  std::string MicrosoftProductType;
  std::string ListingName;

  bool operator==(const SubscriptionAdditionalData&) const = default;
};

// One entry of a subscription's history.
struct SubscriptionHistoryEntry {
  std::string CreatedBy;
  std::string CreatedOn;
  std::string Message;
  std::string Sku;
  std::int64_t TotalSeats = 0;

  bool operator==(const SubscriptionHistoryEntry&) const = default;
};

// One subscription. The four Salesforce fields come first; the program fills three of them
// from the matching licence record. The map key under which a page lists the subscription
// travels beside the record, never inside it.
struct Subscription {
  std::string SfID;            // "sf_id"
  std::string SfName;          // "sf_name"
  std::string SfAccountID;     // "sf_account_id"
  std::string SfAbonnementID;  // "sf_abonnement_id", never set
  SubscriptionAdditionalData AdditionalData;
  std::string Article;
  std::string Company;
  std::string CreatedDate;
  std::string CurrencyCode;
  std::string CurrencySymbol;
  std::string EndCustomerEmail;
  std::string EndCustomerName;
  std::string EndCustomerPO;
  std::string LineStatus;
  std::string Name;
  std::string OrderNumber;
  std::string OrderSource;
  std::string PaymentMethod;
  std::string ProductType;
  std::int64_t Quantity = 0;
  std::string ResellerPO;
  std::string Sku;
  std::string Status;
  // Absent (no member, or null) is nullopt; an empty JSON array is an empty list.
  std::optional<std::vector<SubscriptionHistoryEntry>> SubscriptionHistory;
  double UnitPrice = 0;
  std::string UpdatedDate;
  std::string VendorID;  // "vendorId"
  std::string VendorName;

  bool operator==(const Subscription&) const = default;
};

// The body of a subscription page ("BodyText").
struct SubscriptionsBody {
  std::int64_t TotalRecords = 0;  // a JSON number in this page
  std::int64_t TotalPages = 0;
  std::int64_t Page = 0;
  std::int64_t RecordsPerPage = 0;
  // One map per element of the "subscriptions" array, from subscription id to subscription.
  std::vector<std::map<std::string, Subscription>> Subscriptions;

  bool operator==(const SubscriptionsBody&) const = default;
};

// One page of subscriptions of one end customer.
struct TechDataSubscriptions {
  std::string Result;
  SubscriptionsBody BodyText;
  std::int64_t Key = 0;

  bool operator==(const TechDataSubscriptions&) const = default;
};

// Fills `record` (expected zero-filled) from an answer body in one pass. Returns nullopt on
// success, or the text of the failure: the body is not one JSON text (the record is left
// zero-filled), the top-level value is neither an object nor null, or some values had the wrong
// type for their fields (those fields keep their value, every other field is filled). Members
// match fields by exact JSON name, else ignoring letter case; unknown members and null values
// are skipped. Texts never show the value of a text field.
std::optional<std::string> decodeAnswer(std::string_view body, returnLogin& record);
std::optional<std::string> decodeAnswer(std::string_view body, TechEndCustomers& record);
std::optional<std::string> decodeAnswer(std::string_view body, TechDataSubscriptions& record);

// The search-index document of a subscription: compact JSON with all 28 members in field order,
// "additionalData" nested, "subscriptionHistory" null when absent.
std::string toJson(const Subscription& subscription);

}  // namespace seatrelay::techdata

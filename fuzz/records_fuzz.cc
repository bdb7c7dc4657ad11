// Fuzz entry for the decoding of Tech Data answers: the one-pass decoder (decodeAnswer) and the
// tree-walking reference (tree_decoder.h) fill the same record and report the same failure
// text for every input and every record kind, and the table-driven subscription document has
// the same bytes as the reference's hand-written one.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_entry.h"
#include "techdata/records.h"
#include "tree_decoder.h"

namespace seatrelay::fuzz {
namespace tree {

using techdata::EndCustomersBody;
using techdata::EndCustomersDetails;
using techdata::returnLogin;
using techdata::Subscription;
using techdata::SubscriptionAdditionalData;
using techdata::SubscriptionHistoryEntry;
using techdata::SubscriptionsBody;
using techdata::TechDataSubscriptions;
using techdata::TechEndCustomers;

// The field tables as they were beside the tree decoder, in field order. A nested record's table
// comes before the tables that use it, since each fieldsOf specialisation must be declared before
// it is first needed.
constexpr Field<returnLogin> kReturnLogin[] = {
    {"access_token", into<&returnLogin::AccessToken>},
    {"token_type", into<&returnLogin::TokenType>},
    {"expires_in", into<&returnLogin::ExpiresIn>},
};
template <>
std::span<const Field<returnLogin>> fieldsOf() {
  return kReturnLogin;
}

constexpr Field<EndCustomersDetails> kEndCustomersDetails[] = {
    {"endCustomerId", into<&EndCustomersDetails::EndCustomerID>},
    {"companyName", into<&EndCustomersDetails::CompanyName>},
    {"firstName", into<&EndCustomersDetails::FirstName>},
    {"lastName", into<&EndCustomersDetails::LastName>},
    {"title", into<&EndCustomersDetails::Title>},
    {"email", into<&EndCustomersDetails::Email>},
    {"phone1", into<&EndCustomersDetails::Phone1>},
    {"phone2", into<&EndCustomersDetails::Phone2>},
    {"addressLine1", into<&EndCustomersDetails::AddressLine1>},
    {"addressLine2", into<&EndCustomersDetails::AddressLine2>},
    {"city", into<&EndCustomersDetails::City>},
    {"state", into<&EndCustomersDetails::State>},
    {"country", into<&EndCustomersDetails::Country>},
    {"createdOn", into<&EndCustomersDetails::CreatedOn>},
    {"postalCode", into<&EndCustomersDetails::PostalCode>},
};
template <>
std::span<const Field<EndCustomersDetails>> fieldsOf() {
  return kEndCustomersDetails;
}

constexpr Field<EndCustomersBody> kEndCustomersBody[] = {
    {"totalRecords", into<&EndCustomersBody::TotalRecords>},
    {"totalPages", into<&EndCustomersBody::TotalPages>},
    {"page", into<&EndCustomersBody::Page>},
    {"recordsPerPage", into<&EndCustomersBody::RecordsPerPage>},
    {"endCustomersDetails", into<&EndCustomersBody::EndCustomersDetails>},
};
template <>
std::span<const Field<EndCustomersBody>> fieldsOf() {
  return kEndCustomersBody;
}

constexpr Field<TechEndCustomers> kTechEndCustomers[] = {
    {"Result", into<&TechEndCustomers::Result>},
    {"BodyText", into<&TechEndCustomers::BodyText>},
    {"Key", into<&TechEndCustomers::Key>},
};
template <>
std::span<const Field<TechEndCustomers>> fieldsOf() {
  return kTechEndCustomers;
}

constexpr Field<SubscriptionAdditionalData> kAdditionalData[] = {
    {"domain", into<&SubscriptionAdditionalData::Domain>},
    {"MsSubscriptionId", into<&SubscriptionAdditionalData::MsSubscriptionID>},
    {"microsoftId", into<&SubscriptionAdditionalData::MicrosoftID>},
    {"nceAutoRenewStatus", into<&SubscriptionAdditionalData::NceAutoRenewStatus>},
    {"nceCommitmentTerm", into<&SubscriptionAdditionalData::NceCommitmentTerm>},
    {"nceExpirationDate", into<&SubscriptionAdditionalData::NceExpirationDate>},
    {"billingFrequency", into<&SubscriptionAdditionalData::BillingFrequency>},
    {"microsoftProductType", into<&SubscriptionAdditionalData::MicrosoftProductType>},
    {"listingName", into<&SubscriptionAdditionalData::ListingName>},
};
template <>
std::span<const Field<SubscriptionAdditionalData>> fieldsOf() {
  return kAdditionalData;
}

constexpr Field<SubscriptionHistoryEntry> kHistoryEntry[] = {
    {"createdBy", into<&SubscriptionHistoryEntry::CreatedBy>},
    {"createdOn", into<&SubscriptionHistoryEntry::CreatedOn>},
    {"message", into<&SubscriptionHistoryEntry::Message>},
    {"sku", into<&SubscriptionHistoryEntry::Sku>},
    {"totalSeats", into<&SubscriptionHistoryEntry::TotalSeats>},
};
template <>
std::span<const Field<SubscriptionHistoryEntry>> fieldsOf() {
  return kHistoryEntry;
}

constexpr Field<Subscription> kSubscription[] = {
    {"sf_id", into<&Subscription::SfID>},
    {"sf_name", into<&Subscription::SfName>},
    {"sf_account_id", into<&Subscription::SfAccountID>},
    {"sf_abonnement_id", into<&Subscription::SfAbonnementID>},
    {"additionalData", into<&Subscription::AdditionalData>},
    {"article", into<&Subscription::Article>},
    {"company", into<&Subscription::Company>},
    {"createdDate", into<&Subscription::CreatedDate>},
    {"currencyCode", into<&Subscription::CurrencyCode>},
    {"currencySymbol", into<&Subscription::CurrencySymbol>},
    {"endCustomerEmail", into<&Subscription::EndCustomerEmail>},
    {"endCustomerName", into<&Subscription::EndCustomerName>},
    {"endCustomerPO", into<&Subscription::EndCustomerPO>},
    {"lineStatus", into<&Subscription::LineStatus>},
    {"name", into<&Subscription::Name>},
    {"orderNumber", into<&Subscription::OrderNumber>},
    {"orderSource", into<&Subscription::OrderSource>},
    {"paymentMethod", into<&Subscription::PaymentMethod>},
    {"productType", into<&Subscription::ProductType>},
    {"quantity", into<&Subscription::Quantity>},
    {"resellerPO", into<&Subscription::ResellerPO>},
    {"sku", into<&Subscription::Sku>},
    {"status", into<&Subscription::Status>},
    {"subscriptionHistory", into<&Subscription::SubscriptionHistory>},
    {"unitPrice", into<&Subscription::UnitPrice>},
    {"updatedDate", into<&Subscription::UpdatedDate>},
    {"vendorId", into<&Subscription::VendorID>},
    {"vendorName", into<&Subscription::VendorName>},
};
template <>
std::span<const Field<Subscription>> fieldsOf() {
  return kSubscription;
}

constexpr Field<SubscriptionsBody> kSubscriptionsBody[] = {
    {"totalRecords", into<&SubscriptionsBody::TotalRecords>},
    {"totalPages", into<&SubscriptionsBody::TotalPages>},
    {"page", into<&SubscriptionsBody::Page>},
    {"recordsPerPage", into<&SubscriptionsBody::RecordsPerPage>},
    {"subscriptions", into<&SubscriptionsBody::Subscriptions>},
};
template <>
std::span<const Field<SubscriptionsBody>> fieldsOf() {
  return kSubscriptionsBody;
}

constexpr Field<TechDataSubscriptions> kTechDataSubscriptions[] = {
    {"Result", into<&TechDataSubscriptions::Result>},
    {"BodyText", into<&TechDataSubscriptions::BodyText>},
    {"Key", into<&TechDataSubscriptions::Key>},
};
template <>
std::span<const Field<TechDataSubscriptions>> fieldsOf() {
  return kTechDataSubscriptions;
}

}  // namespace tree

namespace {

// The reference document: its members written by hand in field order, one key, then one value.
void key(std::string& out, std::string_view name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

void text(std::string& out, std::string_view name, const std::string& value) {
  key(out, name);
  json::appendString(out, value);
}

void integer(std::string& out, std::string_view name, std::int64_t value) {
  key(out, name);
  json::appendInt(out, value);
}

void history(std::string& out,
             const std::optional<std::vector<techdata::SubscriptionHistoryEntry>>& list) {
  key(out, "subscriptionHistory");
  if (!list) {
    out += "null";
    return;
  }
  out += '[';
  for (const techdata::SubscriptionHistoryEntry& entry : *list) {
    if (out.back() != '[') out += ',';
    out += '{';
    text(out, "createdBy", entry.CreatedBy);
    text(out, "createdOn", entry.CreatedOn);
    text(out, "message", entry.Message);
    text(out, "sku", entry.Sku);
    integer(out, "totalSeats", entry.TotalSeats);
    out += '}';
  }
  out += ']';
}

std::string document(const techdata::Subscription& s) {
  constexpr std::size_t kTypicalBytes = 1536;
  std::string out;
  out.reserve(kTypicalBytes);
  out += '{';
  text(out, "sf_id", s.SfID);
  text(out, "sf_name", s.SfName);
  text(out, "sf_account_id", s.SfAccountID);
  text(out, "sf_abonnement_id", s.SfAbonnementID);
  key(out, "additionalData");
  const techdata::SubscriptionAdditionalData& data = s.AdditionalData;
  out += '{';
  text(out, "domain", data.Domain);
  text(out, "MsSubscriptionId", data.MsSubscriptionID);
  text(out, "microsoftId", data.MicrosoftID);
  text(out, "nceAutoRenewStatus", data.NceAutoRenewStatus);
  integer(out, "nceCommitmentTerm", data.NceCommitmentTerm);
  text(out, "nceExpirationDate", data.NceExpirationDate);
  text(out, "billingFrequency", data.BillingFrequency);
  text(out, "microsoftProductType", data.MicrosoftProductType);
  text(out, "listingName", data.ListingName);
  out += '}';
  text(out, "article", s.Article);
  text(out, "company", s.Company);
  text(out, "createdDate", s.CreatedDate);
  text(out, "currencyCode", s.CurrencyCode);
  text(out, "currencySymbol", s.CurrencySymbol);
  text(out, "endCustomerEmail", s.EndCustomerEmail);
  text(out, "endCustomerName", s.EndCustomerName);
  text(out, "endCustomerPO", s.EndCustomerPO);
  text(out, "lineStatus", s.LineStatus);
  text(out, "name", s.Name);
  text(out, "orderNumber", s.OrderNumber);
  text(out, "orderSource", s.OrderSource);
  text(out, "paymentMethod", s.PaymentMethod);
  text(out, "productType", s.ProductType);
  integer(out, "quantity", s.Quantity);
  text(out, "resellerPO", s.ResellerPO);
  text(out, "sku", s.Sku);
  text(out, "status", s.Status);
  history(out, s.SubscriptionHistory);
  key(out, "unitPrice");
  if (std::isfinite(s.UnitPrice)) {
    json::appendDouble(out, s.UnitPrice);
  } else {
    out += "null";  // cannot come from an answer; written as JSON.stringify would
  }
  text(out, "updatedDate", s.UpdatedDate);
  text(out, "vendorId", s.VendorID);
  text(out, "vendorName", s.VendorName);
  out += '}';
  return out;
}

void check(bool condition) {
  if (!condition) std::abort();
}

template <typename R>
R compare(std::string_view body, std::string_view recordName) {
  R onePass{};
  R reference{};
  const auto failure = techdata::decodeAnswer(body, onePass);
  check(failure == tree::decode(body, reference, recordName));
  check(onePass == reference);
  return onePass;
}

}  // namespace

void records(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  compare<techdata::returnLogin>(body, "returnLogin");
  compare<techdata::TechEndCustomers>(body, "TechEndCustomers");
  const auto page = compare<techdata::TechDataSubscriptions>(body, "TechDataSubscriptions");
  for (const auto& subscriptions : page.BodyText.Subscriptions) {
    for (const auto& [id, subscription] : subscriptions) {
      check(techdata::toJson(subscription) == document(subscription));
    }
  }
}

}  // namespace seatrelay::fuzz

SEATRELAY_FUZZ_ENTRY(records)

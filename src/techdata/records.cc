// Decoding of the Tech Data answers into records, and the search-index document of a
// subscription. The field tables below give each record's JSON member names in field order;
// the decoder that reads answers through them is in record_decoder.h, the writer of the
// document in record_writer.h.
#include "techdata/records.h"

#include "techdata/record_decoder.h"
#include "techdata/record_fields.h"
#include "techdata/record_writer.h"

namespace seatrelay::techdata {
namespace fields {

// The codec of one member field: {"name", into<&Record::Field>}.
template <auto member>
constexpr Codec<RecordOf<member>> into = {&decodeMember<member>, &writeMember<member>};

// One table per record, in field order. A nested record's table comes before the tables that
// use it, since each fieldsOf specialisation must be declared before it is first needed.
constexpr Field<returnLogin> kReturnLogin[] = {
    {"access_token", into<&returnLogin::AccessToken>},
    {"token_type", into<&returnLogin::TokenType>},
    {"expires_in", into<&returnLogin::ExpiresIn>},
};
// R is deduced from the return type. The span views a constant with static lifetime, so it stays
// valid after the call, and the decoder can work out a row's index from its address.
template <>
std::span<const Field<returnLogin>> fieldsOf() {
  return kReturnLogin;
}

// Row order sets the decoder's first guess: after "city" at index 10 it tries index 11, "state",
// before searching the table. Members in another order still match, only more slowly.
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

// A member that is missing or null leaves its field untouched, so an answer without totalPages
// raises no failure here. If endCustomersDetails came twice, the second array would replace the
// first, because the list is cleared before it is filled.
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

// Failure paths start from these names: a wrong value in the third customer's email is reported at
// BodyText.endCustomersDetails[2].email. An answer that spells the member "bodyText" still matches
// through the case-blind second search.
constexpr Field<TechEndCustomers> kTechEndCustomers[] = {
    {"Result", into<&TechEndCustomers::Result>},
    {"BodyText", into<&TechEndCustomers::BodyText>},
    {"Key", into<&TechEndCustomers::Key>},
};
template <>
std::span<const Field<TechEndCustomers>> fieldsOf() {
  return kTechEndCustomers;
}

// The spelling matters more for writing than for reading. Changing "MsSubscriptionId" to
// "msSubscriptionId" would still decode the same answers, but would rename the member in the
// search-index document.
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

// Names need to be unique only within one table. "sku" appears here and in kSubscription, and each
// is matched only while its own record is being read.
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

// These rows work in both directions. The sf_ fields are written to the document even when nothing
// has filled them, and an answer carrying a member named "sf_id" would fill that field too.
// Adding, moving or renaming a row changes the document as well as the decoding.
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
// The writer builds its member prefixes from this table once and then pairs prefix i with row i:
// {"sf_id": comes first, then ,"sf_name": with its comma. The table must therefore stay constant
// while the program runs.
template <>
std::span<const Field<Subscription>> fieldsOf() {
  return kSubscription;
}

// "subscriptions" is read as a list whose elements hold keyed entries, so [{"a":{},"b":{}}] is one
// element but two rows to pageRows().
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

// Failure paths here also carry the entry's key, as in BodyText.subscriptions[0]["a"].quantity.
constexpr Field<TechDataSubscriptions> kTechDataSubscriptions[] = {
    {"Result", into<&TechDataSubscriptions::Result>},
    {"BodyText", into<&TechDataSubscriptions::BodyText>},
    {"Key", into<&TechDataSubscriptions::Key>},
};
template <>
std::span<const Field<TechDataSubscriptions>> fieldsOf() {
  return kTechDataSubscriptions;
}

}  // namespace fields

// Success does not prove that a token arrived: the bodies {} and null both return nullopt and
// leave the record as it was. Callers that need the token must look at the field itself.
std::optional<std::string> decodeAnswer(std::string_view body, returnLogin& record) {
  return fields::decode(body, record, "returnLogin");
}

// A failure text can come with a mostly filled record. One wrong value in a customer's phone1 is
// skipped and the other customers are still decoded, while text after the closing brace resets the
// whole record.
std::optional<std::string> decodeAnswer(std::string_view body, TechEndCustomers& record) {
  return fields::decode(body, record, "TechEndCustomers");
}

// The record is not cleared before decoding. Pass a fresh one for each page, or a member missing
// from this answer, such as totalPages, keeps the value of the page before.
std::optional<std::string> decodeAnswer(std::string_view body, TechDataSubscriptions& record) {
  return fields::decode(body, record, "TechDataSubscriptions");
}

std::string toJson(const Subscription& subscription) {
  // Only a starting capacity that spares regrowth for usual documents; a longer one still fits, as
  // the string grows.
  constexpr std::size_t kTypicalBytes = 1536;
  std::string out;
  out.reserve(kTypicalBytes);
  // Picks the record template, which walks the table and calls each row's writer; nested records
  // and lists recurse through the same overloads into the one string.
  fields::write(out, subscription);
  return out;
}

}  // namespace seatrelay::techdata

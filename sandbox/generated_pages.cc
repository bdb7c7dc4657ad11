// Made-up but realistic Tech Data data: names (some non-ASCII, some with "&" and "<"), NCE
// fields, prices, a mix of vendors and the three forms of subscription history (filled,
// absent, empty). Every value follows from the customer and subscription indexes.
#include "generated_pages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/json.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::int64_t kFirstCustomerID = 5'000'001;

struct Product {
  const char* vendor;
  const char* vendorID;
  const char* name;
  const char* sku;
  double unitPrice;
};

constexpr std::array<Product, 4> kMicrosoftProducts = {{
    {"Microsoft", "1001", "Microsoft 365 Business Standard", "CFQ7TTC0LDPB:0001", 10.5},
    {"Microsoft", "1001", "Microsoft 365 Business Premium", "CFQ7TTC0LCHC:0002", 18.6},
    {"Microsoft", "1001", "Microsoft 365 E3", "CFQ7TTC0LFLX:0001", 33.75},
    {"Microsoft", "1001", "Exchange Online (Plan 1)", "CFQ7TTC0LH16:0001", 3.8},
}};

constexpr std::array<Product, 3> kOtherProducts = {{
    {"Adobe", "2002", "Acrobat Pro for teams", "65322603BA01A12", 19.99},
    {"Acronis", "3003", "Acronis Cyber Protect Cloud", "SP1AMSENS", 4.2},
    {"Dropbox", "4004", "Dropbox Business Standard", "DBX-BUS-STD", 12},
}};

constexpr std::array<const char*, 8> kCompanies = {
    "Boulangerie Élodie SARL", "Müller & Söhne GmbH",    "Société Générale d'Études",
    "Nordlicht <Logistik> AG", "Café Ñandú S.L.",        "Acme Corporation",
    "Øresund Data ApS",        "Zoë's Bakery & Co. Ltd",
};

constexpr std::array<const char*, 5> kCities = {"Paris", "Lyon", "München", "Genève", "Québec"};
constexpr std::array<int, 12> kMonthEnd = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// SplitMix64: a well-spread number from an index, for ids and quantities.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::string guid(std::uint64_t seed) {
  const std::uint64_t a = mix(seed);
  const std::uint64_t b = mix(a);
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-4%03x-a%03x-%012llx", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xffff), static_cast<unsigned>(a & 0xfff),
                static_cast<unsigned>((b >> 48) & 0xfff),
                static_cast<unsigned long long>(b & 0xffffffffffffULL));
  return text;
}

// "YYYY-MM-DDTHH:MM:SS+0000", the layout of Tech Data's dates.
std::string date(int year, int month, int day, int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:00+0000", year, month, day, hour,
                minute);
  return text;
}

std::string companyName(std::int64_t customer) {
  const auto size = static_cast<std::int64_t>(kCompanies.size());
  std::string name = kCompanies[static_cast<std::size_t>(customer % size)];
  if (customer >= size) name.append(" ").append(std::to_string(customer / size + 1));
  return name;
}

std::string customerDomain(std::int64_t customer) {
  return "customer" + generatedCustomerID(customer) + ".onmicrosoft.com";
}

json::Value integer(std::int64_t n) { return json::Value(n); }

std::string envelope(json::Value body) {
  return json::write(
      json::Object{{"Result", "Success"}, {"BodyText", std::move(body)}, {"Key", 0}});
}

// Pages of `perPage` items over `total` items: the count, and the index range of `page`.
struct PageSlice {
  std::int64_t totalPages;
  std::int64_t begin;
  std::int64_t end;
};

std::optional<PageSlice> slice(std::int64_t total, std::int64_t perPage, std::int64_t page) {
  const std::int64_t totalPages = (total + perPage - 1) / perPage;
  if (page < 1 || page > std::max<std::int64_t>(totalPages, 1)) return std::nullopt;
  const std::int64_t begin = (page - 1) * perPage;
  return PageSlice{totalPages, begin, std::min(total, begin + perPage)};
}

json::Value customerRecord(std::int64_t customer) {
  const std::string id = generatedCustomerID(customer);
  const int month = static_cast<int>(customer % 12) + 1;
  return json::Object{
      {"endCustomerId", id},
      {"companyName", companyName(customer)},
      {"firstName", "Camille"},
      {"lastName", "Durand-" + std::to_string(customer + 1)},
      {"title", "IT Manager"},
      {"email", "it@customer" + id + ".example"},
      {"phone1", "+33 1 40 00 " + std::to_string(10 + customer % 90)},
      {"phone2", ""},
      {"addressLine1", std::to_string(customer % 200 + 1) + " rue de la Paix"},
      {"addressLine2", ""},
      {"city", kCities[static_cast<std::size_t>(customer % 5)]},
      {"state", ""},
      {"country", "FR"},
      {"createdOn", date(2021, month, 1 + static_cast<int>(customer % 28), 8, 0)},
      {"postalCode", std::to_string(75001 + customer % 20)},
  };
}

json::Value history(std::int64_t index, const Product& product, std::int64_t seats) {
  switch (index % 3) {
    case 0:
      return json::Array{
          json::Object{{"createdBy", "portal@reseller.example"},
                       {"createdOn", date(2023, 3, 1, 9, 30)},
                       {"message", "Subscription created"},
                       {"sku", product.sku},
                       {"totalSeats", integer(std::max<std::int64_t>(1, seats - 2))}},
          json::Object{{"createdBy", "api"},
                       {"createdOn", date(2024, 1, 15, 14, 5)},
                       {"message", "Seat quantity changed"},
                       {"sku", product.sku},
                       {"totalSeats", integer(seats)}}};
    case 1:
      return json::Value();  // no history: the member is left out below
    default:
      return json::Array{};
  }
}

json::Value subscriptionRecord(const Generation& generation, std::int64_t customer,
                               std::int64_t index) {
  const auto global =
      static_cast<std::uint64_t>(customer * generation.subscriptionsPerCustomer + index);
  const bool microsoft = generatedIsMicrosoft(generation, customer, index);
  const std::uint64_t spread = mix(global);
  const Product& product = microsoft ? kMicrosoftProducts[spread % kMicrosoftProducts.size()]
                                     : kOtherProducts[spread % kOtherProducts.size()];
  const std::int64_t seats = 1 + static_cast<std::int64_t>((spread >> 8) % 150);
  const int month = static_cast<int>(global % 12) + 1;
  const std::string id = generatedCustomerID(customer);

  json::Object additional;
  if (microsoft) {
    additional = json::Object{
        {"domain", customerDomain(customer)},
        {"MsSubscriptionId", guid(global * 2)},
        {"microsoftId", guid(global * 2 + 1)},
        {"nceAutoRenewStatus", index % 4 == 3 ? "Disabled" : "Enabled"},
        {"nceCommitmentTerm", index % 2 == 0 ? 12 : 1},
        {"nceExpirationDate",
         date(2025, month, kMonthEnd[static_cast<std::size_t>(month - 1)], 0, 0)},
        {"billingFrequency", index % 2 == 0 ? "Annual" : "Monthly"},
        {"microsoftProductType", "NCE"},
        {"listingName", product.name},
    };
  } else {
    additional = json::Object{{"listingName", product.name}};
  }
  json::Object record{
      {"additionalData", std::move(additional)},
      {"article", product.sku},
      {"company", companyName(customer)},
      {"createdDate", date(2023, month, 1 + static_cast<int>(global % 28), 9, 30)},
      {"currencyCode", "EUR"},
      {"currencySymbol", "€"},
      {"endCustomerEmail", "it@customer" + id + ".example"},
      {"endCustomerName", companyName(customer)},
      {"endCustomerPO", "PO-" + id + "-" + std::to_string(index + 1)},
      {"lineStatus", "Active"},
      {"name", product.name},
      {"orderNumber", "ORD-" + std::to_string(7'000'000 + global)},
      {"orderSource", "StreamOne"},
      {"paymentMethod", "Invoice"},
      {"productType", "Subscription"},
      {"quantity", integer(seats)},
      {"resellerPO", "RPO-" + std::to_string(900'000 + global)},
      {"sku", product.sku},
      {"status", "Active"},
  };
  json::Value past = history(index, product, seats);
  if (!past.isNull()) record.emplace_back("subscriptionHistory", std::move(past));
  record.emplace_back("unitPrice", product.unitPrice);
  record.emplace_back("updatedDate", date(2024, month, 1 + static_cast<int>(global % 28), 14, 5));
  record.emplace_back("vendorId", product.vendorID);
  record.emplace_back("vendorName", product.vendor);
  return record;
}

// The index of a generated customer id, if it is one.
std::optional<std::int64_t> customerIndex(const Generation& generation, std::string_view id) {
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), number);
  if (ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  const std::int64_t index = number - kFirstCustomerID;
  if (index < 0 || index >= generation.customers || generatedCustomerID(index) != id) {
    return std::nullopt;
  }
  return index;
}

std::string subscriptionPageBody(std::int64_t total, const PageSlice& page, std::int64_t number,
                                 std::int64_t perPage, json::Array items) {
  return envelope(json::Object{{"totalRecords", integer(total)},
                               {"totalPages", integer(page.totalPages)},
                               {"page", integer(number)},
                               {"recordsPerPage", integer(perPage)},
                               {"subscriptions", std::move(items)}});
}

}  // namespace

std::string generatedCustomerID(std::int64_t index) {
  return std::to_string(kFirstCustomerID + index);
}

std::string generatedSubscriptionKey(std::int64_t customer, std::int64_t index) {
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%04lld", static_cast<long long>(index + 1));
  return generatedCustomerID(customer) + suffix;
}

bool generatedIsMicrosoft(const Generation& generation, std::int64_t customer, std::int64_t index) {
  const auto global = static_cast<double>(customer * generation.subscriptionsPerCustomer + index);
  return std::floor((global + 1) * generation.microsoftShare) >
         std::floor(global * generation.microsoftShare);
}

std::optional<std::string> generatedEndCustomerPage(const Generation& generation,
                                                    std::int64_t page) {
  const auto range = slice(generation.customers, generation.customersPerPage, page);
  if (!range) return std::nullopt;
  json::Array customers;
  for (std::int64_t i = range->begin; i < range->end; ++i) customers.push_back(customerRecord(i));
  return envelope(json::Object{{"totalRecords", std::to_string(generation.customers)},
                               {"totalPages", integer(range->totalPages)},
                               {"page", integer(page)},
                               {"recordsPerPage", integer(generation.customersPerPage)},
                               {"endCustomersDetails", std::move(customers)}});
}

std::optional<std::string> generatedSubscriptionPage(const Generation& generation,
                                                     std::string_view customerID,
                                                     std::int64_t page) {
  const auto customer = customerIndex(generation, customerID);
  if (!customer) return std::nullopt;
  const std::int64_t total = generation.subscriptionsPerCustomer;
  const auto range = slice(total, generation.subscriptionsPerPage, page);
  if (!range) return std::nullopt;
  json::Array items;
  for (std::int64_t j = range->begin; j < range->end; ++j) {
    items.push_back(json::Object{
        {generatedSubscriptionKey(*customer, j), subscriptionRecord(generation, *customer, j)}});
  }
  return subscriptionPageBody(total, *range, page, generation.subscriptionsPerPage,
                              std::move(items));
}

std::string emptySubscriptionPage() {
  return subscriptionPageBody(0, PageSlice{0, 0, 0}, 1, 0, {});
}

}  // namespace seatrelay::sandbox

// The licence mapping, one table of fields in the order they are set: read as a record (for the
// batch writes and the comparison with what Salesforce holds) and written straight from the
// subscription as the body of a one-record write. Bodies list their fields sorted by name; the
// expiry date is converted before anything is sent.
#include "salesforce/licence_mapping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <variant>

#include "platform/json.h"
#include "platform/log.h"
#include "salesforce/field_dates.h"

namespace seatrelay::salesforce {

std::string accountOf(const techdata::Subscription& sub) {
  return sub.SfAccountID.empty() ? std::string(kDefaultAccountID) : sub.SfAccountID;
}

namespace {

// What a subscription's licence fields are read from.
struct Source {
  const techdata::Subscription& sub;
  std::string_view externalID;
  std::string_view expiry;  // the converted expiry date; empty: the field is left out
};

// A field's value, as the record holds it and the body writes it.
using MappedValue = std::variant<std::string_view, double, std::int64_t, bool>;

// One field of the mapping. Compte__c goes into a create only, NCE_Date_expiration__c only
// when there is an expiry date; Id, which names the record, is never in a body.
struct MappedField {
  std::string_view name;
  MappedValue (*value)(const Source&);
  bool createOnly = false;
  bool expiry = false;
};

// The mapping, in the order the record's fields are set (kMappedFields, checked by a test).
constexpr MappedField kMapping[] = {
    {"Compte__c",
     [](const Source& s) -> MappedValue {
       return s.sub.SfAccountID.empty() ? kDefaultAccountID : std::string_view(s.sub.SfAccountID);
     },
     true},
    {"ExternalId__c", [](const Source& s) -> MappedValue { return s.externalID; }},
    {"Client_final__c", [](const Source& s) -> MappedValue { return s.sub.Company; }},
    {"Email_client_final__c",
     [](const Source& s) -> MappedValue { return s.sub.EndCustomerEmail; }},
    {"Methode_de_facturation__c",
     [](const Source& s) -> MappedValue { return s.sub.PaymentMethod; }},
    {"N_commande_Techdata__c", [](const Source& s) -> MappedValue { return s.sub.OrderNumber; }},
    {"PO_Calvetrix__c", [](const Source& s) -> MappedValue { return s.sub.ResellerPO; }},
    {"Prix_unitaire__c", [](const Source& s) -> MappedValue { return s.sub.UnitPrice; }},
    {"Produit__c", [](const Source& s) -> MappedValue { return s.sub.Name; }},
    {"Quantit__c", [](const Source& s) -> MappedValue { return std::int64_t{s.sub.Quantity}; }},
    {"SKU__c", [](const Source& s) -> MappedValue { return s.sub.Sku; }},
    {"Statut__c", [](const Source& s) -> MappedValue { return s.sub.LineStatus; }},
    {"Date_de_creation__c", [](const Source& s) -> MappedValue { return s.sub.CreatedDate; }},
    {"Date_de_mise_jour__c", [](const Source& s) -> MappedValue { return s.sub.UpdatedDate; }},
    // The whole text, letter case included: "autorenewon" or a trailing blank is off.
    {"NCE_Autorenew__c",
     [](const Source& s) -> MappedValue {
       return s.sub.AdditionalData.NceAutoRenewStatus == "AutoRenewOn";
     }},
    {"NCE_Frequence__c",
     [](const Source& s) -> MappedValue { return s.sub.AdditionalData.BillingFrequency; }},
    {"NCE_Term__c",
     [](const Source& s) -> MappedValue {
       return std::int64_t{s.sub.AdditionalData.NceCommitmentTerm};
     }},
    {"NCE_Date_expiration__c", [](const Source& s) -> MappedValue { return s.expiry; }, false,
     true},
};

// The same fields in ascending byte order of their names, the order of a body.
constexpr auto kSortedMapping = [] {
  std::array<MappedField, std::size(kMapping)> fields{};
  std::copy(std::begin(kMapping), std::end(kMapping), fields.begin());
  std::sort(fields.begin(), fields.end(),
            [](const MappedField& a, const MappedField& b) { return a.name < b.name; });
  return fields;
}();

bool sent(const MappedField& field, LicenceWrite write, const Source& source) {
  return !(field.createOnly && write != LicenceWrite::Create) &&
         !(field.expiry && source.expiry.empty());
}

// The converted expiry date of `sub`, empty when it has none; a date that does not read stops
// the run with the date reader's error alone.
std::string expiryOf(const techdata::Subscription& sub) {
  const std::string& date = sub.AdditionalData.NceExpirationDate;
  if (date.empty()) return {};
  auto read = parseExpiryDate(date);
  if (!read) platform::console().fatal(read.error());
  return formatSalesforceDate(*read);
}

json::Value toJson(const MappedValue& value) {
  return std::visit(
      [](auto v) {
        if constexpr (std::is_same_v<decltype(v), std::string_view>) {
          return json::Value(std::string(v));
        } else {
          return json::Value(v);
        }
      },
      value);
}

// Appends the value as json::Value's writer would write toJson(value).
void append(std::string& out, const MappedValue& value) {
  std::visit(
      [&out](auto v) {
        using T = decltype(v);
        if constexpr (std::is_same_v<T, std::string_view>) {
          json::appendString(out, v);
        } else if constexpr (std::is_same_v<T, double>) {
          if (std::isfinite(v)) {
            json::appendDouble(out, v);
          } else {
            out += "null";  // as json::Value holds a number that is not finite
          }
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          json::appendInt(out, v);
        } else {
          out += v ? "true" : "false";
        }
      },
      value);
}

}  // namespace

Record licenceRecord(const techdata::Subscription& sub, std::string_view ExternalID,
                     LicenceWrite write, std::string_view objectName) {
  const std::string expiry = expiryOf(sub);
  const Source source{.sub = sub, .externalID = ExternalID, .expiry = expiry};
  Record record{.objectName = std::string(objectName), .fields = {}};
  record.fields.reserve(std::size(kMapping));
  if (write == LicenceWrite::Update) record.set("Id", sub.SfID);
  for (const MappedField& field : kMapping) {
    if (sent(field, write, source)) record.set(field.name, toJson(field.value(source)));
  }
  return record;
}

std::string licenceBody(const techdata::Subscription& sub, std::string_view ExternalID,
                        LicenceWrite write) {
  const std::string expiry = expiryOf(sub);
  const Source source{.sub = sub, .externalID = ExternalID, .expiry = expiry};
  constexpr std::size_t kTypicalBytes = 1024;
  std::string out;
  out.reserve(kTypicalBytes);
  out += '{';
  for (const MappedField& field : kSortedMapping) {
    if (!sent(field, write, source)) continue;
    if (out.size() > 1) out += ',';
    out += '"';
    out += field.name;  // plain ASCII: nothing to escape
    out += "\":";
    append(out, field.value(source));
  }
  out += '}';
  return out;
}

bool updateSFmsft(const techdata::Subscription& sub, Session& sfClient, std::string_view ExternalID,
                  std::string_view objectName) {
  std::string body = licenceBody(sub, ExternalID, LicenceWrite::Update);
  if (sub.SfID.empty()) return false;
  return sfClient.update(objectName, sub.SfID, std::move(body)).ok();
}

CreatedLicence createSFmsft(const techdata::Subscription& sub, Session& sfClient,
                            std::string_view ExternalID, std::string_view objectName) {
  platform::Expected<std::string> id =
      sfClient.create(objectName, licenceBody(sub, ExternalID, LicenceWrite::Create));
  if (!id) return {};
  platform::Expected<std::string> name = sfClient.readText(objectName, *id, "Name");
  if (!name) return {};
  return CreatedLicence{.sfID = *id, .sfName = std::move(*name)};
}

}  // namespace seatrelay::salesforce

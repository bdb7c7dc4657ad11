// The licence mapping, one field per line in the order the fields are set, as a record (for
// the batch writes and the comparison with what Salesforce holds) and as the body of a
// one-record write, written straight from the subscription. Bodies list their fields sorted by
// name; the expiry date is converted before anything is sent.
#include "salesforce/licence_mapping.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/json.h"
#include "platform/log.h"
#include "platform/time_format.h"

namespace seatrelay::salesforce {

std::string accountOf(const techdata::Subscription& sub) {
  return sub.SfAccountID.empty() ? std::string(kDefaultAccountID) : sub.SfAccountID;
}

Record licenceRecord(const techdata::Subscription& sub, std::string_view ExternalID,
                     LicenceWrite write, std::string_view objectName) {
  const auto& extra = sub.AdditionalData;
  Record record{.objectName = std::string(objectName), .fields = {}};
  if (write == LicenceWrite::Update) {
    record.set("Id", sub.SfID);
  } else {
    record.set("Compte__c", accountOf(sub));
  }
  record.set("ExternalId__c", ExternalID);
  record.set("Client_final__c", sub.Company);
  record.set("Email_client_final__c", sub.EndCustomerEmail);
  record.set("Methode_de_facturation__c", sub.PaymentMethod);
  record.set("N_commande_Techdata__c", sub.OrderNumber);
  record.set("PO_Calvetrix__c", sub.ResellerPO);
  record.set("Prix_unitaire__c", sub.UnitPrice);
  record.set("Produit__c", sub.Name);
  record.set("Quantit__c", std::int64_t{sub.Quantity});
  record.set("SKU__c", sub.Sku);
  record.set("Statut__c", sub.LineStatus);
  record.set("Date_de_creation__c", sub.CreatedDate);
  record.set("Date_de_mise_jour__c", sub.UpdatedDate);
  // The whole text, letter case included: "autorenewon" or a trailing blank is off.
  record.set("NCE_Autorenew__c", extra.NceAutoRenewStatus == "AutoRenewOn");
  record.set("NCE_Frequence__c", extra.BillingFrequency);
  record.set("NCE_Term__c", std::int64_t{extra.NceCommitmentTerm});
  if (!extra.NceExpirationDate.empty()) {
    auto expiry = platform::parseExpiryDate(extra.NceExpirationDate);
    if (!expiry) platform::console().fatal(expiry.error());
    record.set("NCE_Date_expiration__c", platform::formatSalesforceDate(*expiry));
  }
  return record;
}

namespace {

// What the body of one subscription is written from.
struct BodySource {
  const techdata::Subscription& sub;
  std::string_view externalID;
  std::string_view expiry;  // the converted expiry date; empty: the field is left out
};

void writeText(std::string& out, std::string_view text) { json::appendString(out, text); }

void writeNumber(std::string& out, double number) {
  if (std::isfinite(number)) {
    json::appendDouble(out, number);
  } else {
    out += "null";  // as json::Value holds a number that is not finite
  }
}

// One field of the body: its name and its value's writer. Compte__c goes into a create only,
// NCE_Date_expiration__c only when there is an expiry date; Id is never in a body.
struct BodyField {
  std::string_view name;
  void (*write)(std::string&, const BodySource&);
  bool createOnly = false;
  bool expiry = false;
};

constexpr BodyField kUnsortedFields[] = {
    {"Compte__c",
     [](std::string& out, const BodySource& s) {
       writeText(out, s.sub.SfAccountID.empty() ? kDefaultAccountID : s.sub.SfAccountID);
     },
     true},
    {"ExternalId__c", [](std::string& out, const BodySource& s) { writeText(out, s.externalID); }},
    {"Client_final__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.sub.Company); }},
    {"Email_client_final__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.sub.EndCustomerEmail); }},
    {"Methode_de_facturation__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.sub.PaymentMethod); }},
    {"N_commande_Techdata__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.sub.OrderNumber); }},
    {"PO_Calvetrix__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.sub.ResellerPO); }},
    {"Prix_unitaire__c",
     [](std::string& out, const BodySource& s) { writeNumber(out, s.sub.UnitPrice); }},
    {"Produit__c", [](std::string& out, const BodySource& s) { writeText(out, s.sub.Name); }},
    {"Quantit__c",
     [](std::string& out, const BodySource& s) { json::appendInt(out, s.sub.Quantity); }},
    {"SKU__c", [](std::string& out, const BodySource& s) { writeText(out, s.sub.Sku); }},
    {"Statut__c", [](std::string& out, const BodySource& s) { writeText(out, s.sub.LineStatus); }},
    {"Date_de_creation__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.sub.CreatedDate); }},
    {"Date_de_mise_jour__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.sub.UpdatedDate); }},
    {"NCE_Autorenew__c",
     [](std::string& out, const BodySource& s) {
       out += s.sub.AdditionalData.NceAutoRenewStatus == "AutoRenewOn" ? "true" : "false";
     }},
    {"NCE_Frequence__c",
     [](std::string& out, const BodySource& s) {
       writeText(out, s.sub.AdditionalData.BillingFrequency);
     }},
    {"NCE_Term__c",
     [](std::string& out, const BodySource& s) {
       json::appendInt(out, s.sub.AdditionalData.NceCommitmentTerm);
     }},
    {"NCE_Date_expiration__c",
     [](std::string& out, const BodySource& s) { writeText(out, s.expiry); }, false, true},
};

// The body lists its fields in ascending byte order of their names, as recordBody does.
constexpr auto kBodyFields = [] {
  std::array<BodyField, std::size(kUnsortedFields)> fields{};
  std::copy(std::begin(kUnsortedFields), std::end(kUnsortedFields), fields.begin());
  std::sort(fields.begin(), fields.end(),
            [](const BodyField& a, const BodyField& b) { return a.name < b.name; });
  return fields;
}();

}  // namespace

std::string licenceBody(const techdata::Subscription& sub, std::string_view ExternalID,
                        LicenceWrite write) {
  std::string expiry;
  if (const std::string& date = sub.AdditionalData.NceExpirationDate; !date.empty()) {
    auto read = platform::parseExpiryDate(date);
    if (!read) platform::console().fatal(read.error());
    expiry = platform::formatSalesforceDate(*read);
  }
  const BodySource source{.sub = sub, .externalID = ExternalID, .expiry = expiry};
  constexpr std::size_t kTypicalBytes = 1024;
  std::string out;
  out.reserve(kTypicalBytes);
  out += '{';
  for (const BodyField& field : kBodyFields) {
    if (field.createOnly && write != LicenceWrite::Create) continue;
    if (field.expiry && expiry.empty()) continue;
    if (out.size() > 1) out += ',';
    out += '"';
    out += field.name;  // plain ASCII: nothing to escape
    out += "\":";
    field.write(out, source);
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

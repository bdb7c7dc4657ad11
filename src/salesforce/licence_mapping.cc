// The licence mapping, one field per line in the order the fields are set. The session sends
// the body sorted by name; the order here only decides when the expiry date is converted: after
// every other field and before anything is sent.
#include "salesforce/licence_mapping.h"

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

bool updateSFmsft(const techdata::Subscription& sub, Session& sfClient, std::string_view ExternalID,
                  std::string_view objectName) {
  const Record record = licenceRecord(sub, ExternalID, LicenceWrite::Update, objectName);
  if (sub.SfID.empty()) return false;
  return sfClient.update(record).ok();
}

CreatedLicence createSFmsft(const techdata::Subscription& sub, Session& sfClient,
                            std::string_view ExternalID, std::string_view objectName) {
  const Record record = licenceRecord(sub, ExternalID, LicenceWrite::Create, objectName);
  platform::Expected<std::string> id = sfClient.create(record);
  if (!id) return {};
  platform::Expected<std::string> name = sfClient.readText(record.objectName, *id, "Name");
  if (!name) return {};
  return CreatedLicence{.sfID = *id, .sfName = std::move(*name)};
}

}  // namespace seatrelay::salesforce

// A Microsoft subscription and the licence record bodies it maps to, shared by the mapping
// tests and the tests against the sandbox. The bodies are written out by hand, members in byte
// order of their names.
#pragma once

#include "techdata/records.h"

namespace seatrelay::salesforce::testdata {

// The licence object the run writes.
inline constexpr std::string_view kLicenceObject = "Licence_Microsoft_365__c";

inline techdata::Subscription sampleSubscription() {
  techdata::Subscription sub;
  sub.SfID = "a0X5E000001AbCdUAK";
  sub.SfName = "LIC-000042";
  sub.SfAccountID = "001AAAACCOUNT";
  sub.AdditionalData.Domain = "dupont.example";
  sub.AdditionalData.NceAutoRenewStatus = "AutoRenewOn";
  sub.AdditionalData.NceCommitmentTerm = 12;
  sub.AdditionalData.NceExpirationDate = "2025-06-30T00:00:00+0000";
  sub.AdditionalData.BillingFrequency = "Monthly";
  sub.Company = "Caf\xC3\xA9 <Dupont> & Fils";
  sub.CreatedDate = "2024-06-30T10:15:00+0000";
  sub.EndCustomerEmail = "it@dupont.example";
  sub.LineStatus = "Active";
  sub.Name = "Microsoft 365 Business Standard";
  sub.OrderNumber = "TD-778899";
  sub.PaymentMethod = "Invoice";
  sub.Quantity = 25;
  sub.ResellerPO = "PO-42";
  sub.Sku = "CFQ7TTC0LDPB:0001";
  sub.UnitPrice = 10.35;
  sub.UpdatedDate = "2024-07-01T08:00:00+0000";
  sub.VendorName = "Microsoft";
  return sub;
}

// The create body for sampleSubscription() under the key SUB-1.
inline constexpr const char* kCreateBody =
    R"({"Client_final__c":"Café \u003cDupont\u003e \u0026 Fils","Compte__c":"001AAAACCOUNT",)"
    R"("Date_de_creation__c":"2024-06-30T10:15:00+0000",)"
    R"("Date_de_mise_jour__c":"2024-07-01T08:00:00+0000",)"
    R"("Email_client_final__c":"it@dupont.example","ExternalId__c":"SUB-1",)"
    R"("Methode_de_facturation__c":"Invoice","NCE_Autorenew__c":true,)"
    R"("NCE_Date_expiration__c":"2025-06-30T00:00:00Z","NCE_Frequence__c":"Monthly",)"
    R"("NCE_Term__c":12,"N_commande_Techdata__c":"TD-778899","PO_Calvetrix__c":"PO-42",)"
    R"("Prix_unitaire__c":10.35,"Produit__c":"Microsoft 365 Business Standard",)"
    R"("Quantit__c":25,"SKU__c":"CFQ7TTC0LDPB:0001","Statut__c":"Active"})";

// The update body: the same fields less Compte__c (and never Id).
inline constexpr const char* kUpdateBody =
    R"({"Client_final__c":"Café \u003cDupont\u003e \u0026 Fils",)"
    R"("Date_de_creation__c":"2024-06-30T10:15:00+0000",)"
    R"("Date_de_mise_jour__c":"2024-07-01T08:00:00+0000",)"
    R"("Email_client_final__c":"it@dupont.example","ExternalId__c":"SUB-1",)"
    R"("Methode_de_facturation__c":"Invoice","NCE_Autorenew__c":true,)"
    R"("NCE_Date_expiration__c":"2025-06-30T00:00:00Z","NCE_Frequence__c":"Monthly",)"
    R"("NCE_Term__c":12,"N_commande_Techdata__c":"TD-778899","PO_Calvetrix__c":"PO-42",)"
    R"("Prix_unitaire__c":10.35,"Produit__c":"Microsoft 365 Business Standard",)"
    R"("Quantit__c":25,"SKU__c":"CFQ7TTC0LDPB:0001","Statut__c":"Active"})";

// The same two bodies when the subscription has no expiry date.
inline constexpr const char* kCreateBodyWithoutExpiry =
    R"({"Client_final__c":"Café \u003cDupont\u003e \u0026 Fils","Compte__c":"001AAAACCOUNT",)"
    R"("Date_de_creation__c":"2024-06-30T10:15:00+0000",)"
    R"("Date_de_mise_jour__c":"2024-07-01T08:00:00+0000",)"
    R"("Email_client_final__c":"it@dupont.example","ExternalId__c":"SUB-1",)"
    R"("Methode_de_facturation__c":"Invoice","NCE_Autorenew__c":true,)"
    R"("NCE_Frequence__c":"Monthly",)"
    R"("NCE_Term__c":12,"N_commande_Techdata__c":"TD-778899","PO_Calvetrix__c":"PO-42",)"
    R"("Prix_unitaire__c":10.35,"Produit__c":"Microsoft 365 Business Standard",)"
    R"("Quantit__c":25,"SKU__c":"CFQ7TTC0LDPB:0001","Statut__c":"Active"})";
inline constexpr const char* kUpdateBodyWithoutExpiry =
    R"({"Client_final__c":"Café \u003cDupont\u003e \u0026 Fils",)"
    R"("Date_de_creation__c":"2024-06-30T10:15:00+0000",)"
    R"("Date_de_mise_jour__c":"2024-07-01T08:00:00+0000",)"
    R"("Email_client_final__c":"it@dupont.example","ExternalId__c":"SUB-1",)"
    R"("Methode_de_facturation__c":"Invoice","NCE_Autorenew__c":true,)"
    R"("NCE_Frequence__c":"Monthly",)"
    R"("NCE_Term__c":12,"N_commande_Techdata__c":"TD-778899","PO_Calvetrix__c":"PO-42",)"
    R"("Prix_unitaire__c":10.35,"Produit__c":"Microsoft 365 Business Standard",)"
    R"("Quantit__c":25,"SKU__c":"CFQ7TTC0LDPB:0001","Statut__c":"Active"})";

}  // namespace seatrelay::salesforce::testdata

// A Microsoft subscription written as its licence record in Salesforce: the mapping from the
// subscription's fields to the record's, and the update and create that send it.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "salesforce/licences.h"
#include "techdata/records.h"

namespace seatrelay::salesforce {

// The account a created licence record gets when the subscription has none.
inline constexpr std::string_view kDefaultAccountID = "0012p00002MLt0VAAT";

// The fields of the licence object the mapping writes, in the order of the mapping (Id, which
// names the record, aside).
inline constexpr std::array<std::string_view, 18> kMappedFields = {"Compte__c",
                                                                   "ExternalId__c",
                                                                   "Client_final__c",
                                                                   "Email_client_final__c",
                                                                   "Methode_de_facturation__c",
                                                                   "N_commande_Techdata__c",
                                                                   "PO_Calvetrix__c",
                                                                   "Prix_unitaire__c",
                                                                   "Produit__c",
                                                                   "Quantit__c",
                                                                   "SKU__c",
                                                                   "Statut__c",
                                                                   "Date_de_creation__c",
                                                                   "Date_de_mise_jour__c",
                                                                   "NCE_Autorenew__c",
                                                                   "NCE_Frequence__c",
                                                                   "NCE_Term__c",
                                                                   "NCE_Date_expiration__c"};

// The account a create sends for `sub`: its SfAccountID, or kDefaultAccountID when empty.
std::string accountOf(const techdata::Subscription& sub);

// Which operation a licence record is mapped for: a create names the account and no Id, an
// update names the Id and leaves the account as Salesforce holds it.
enum class LicenceWrite { Create, Update };

// A fresh record of the licence object `objectName` holding the mapped fields of `sub` and its
// key `ExternalID`, in the order of the mapping. NCE_Date_expiration__c is set only when the
// expiry date is not empty; a date that does not read stops the run with a fatal line holding
// the date reader's error alone.
Record licenceRecord(const techdata::Subscription& sub, std::string_view ExternalID,
                     LicenceWrite write, std::string_view objectName);

// The body of the create or update of `sub`'s licence record, written straight from the
// subscription: the bytes of recordBody(licenceRecord(...)), with the same fatal stop for an
// expiry date that does not read, without building the record.
std::string licenceBody(const techdata::Subscription& sub, std::string_view ExternalID,
                        LicenceWrite write);

// Updates the licence record named by `sub.SfID`. True when Salesforce accepted the update;
// false when SfID is empty (nothing is sent) or the request failed. Logs nothing itself.
bool updateSFmsft(const techdata::Subscription& sub, Session& sfClient, std::string_view ExternalID,
                  std::string_view objectName);

// The created record's Id and its Name as read back from Salesforce.
struct CreatedLicence {
  std::string sfID;
  std::string sfName;
};

// Creates the licence record of `sub` and reads it back. Both texts are empty when the record
// was not created (then nothing is read back) or could not be read back. Logs nothing itself.
CreatedLicence createSFmsft(const techdata::Subscription& sub, Session& sfClient,
                            std::string_view ExternalID, std::string_view objectName);

}  // namespace seatrelay::salesforce

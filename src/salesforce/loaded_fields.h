// What a licence record held in the fields an update sends, as the run loaded it, kept for the
// change log in little memory: a large org holds a hundred thousand records of sixteen such
// fields. Each value is its JSON text; the texts many records share (the customer, the product,
// the price, the status...) are stored once, and a date-time in Salesforce's own layout as a
// number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/json.h"
#include "salesforce/licences.h"

namespace seatrelay::salesforce {

// The fields whose values are kept: those an update sends, less ExternalId__c (the key itself),
// in the order of the mapping. (Compte__c goes into a create only.)
inline constexpr std::array<std::string_view, 16> kChangeableFields = {"Client_final__c",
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

// Encodes records' values into compact texts and reads them back. Shared texts live in the
// store, which must outlive every encoded text it made.
class LoadedFieldStore {
 public:
  LoadedFieldStore() = default;
  LoadedFieldStore(const LoadedFieldStore&) = delete;
  LoadedFieldStore& operator=(const LoadedFieldStore&) = delete;

  // The compact form of `record`'s values of kChangeableFields.
  std::string encode(const Record& record);

  // The same, with the values of `previous` (an encoded text) for the fields `record` lacks:
  // what a record holds after an update that sent `record`.
  std::string encodeOver(std::string_view previous, const Record& record);

  // The JSON text of field `field` (an index into kChangeableFields) in `encoded`, as the record
  // held it: null for a null value; nullopt when the record did not have the field, or
  // `encoded` is empty (nothing was kept).
  std::optional<std::string> value(std::string_view encoded, std::size_t field) const;

 private:
  std::uint32_t shared(std::string text);
  // Appends the compact form of one field's value (nullptr: absent).
  void append(std::string& out, std::size_t field, const json::Value* value);

  std::unordered_map<std::string, std::uint32_t> ids_;
  std::vector<const std::string*> texts_;  // by id: the keys of ids_, which never move
};

}  // namespace seatrelay::salesforce

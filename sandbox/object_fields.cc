// The licence object's field list. The system fields are those of any custom object; the
// others are the fields the program writes, each with the type the org gives it.
#include "object_fields.h"

#include <algorithm>
#include <array>
#include <utility>

namespace seatrelay::sandbox {
namespace {

struct TypeKind {
  std::string_view type;
  FieldKind kind;
};

constexpr std::array<TypeKind, 13> kTypes = {{
    {"id", FieldKind::ID},
    {"string", FieldKind::Text},
    {"textarea", FieldKind::Text},
    {"email", FieldKind::Text},
    {"phone", FieldKind::Text},
    {"url", FieldKind::Text},
    {"picklist", FieldKind::Text},
    {"reference", FieldKind::Text},
    {"double", FieldKind::Number},
    {"currency", FieldKind::Number},
    {"percent", FieldKind::Number},
    {"boolean", FieldKind::Boolean},
    {"datetime", FieldKind::DateTime},
}};

struct FieldRow {
  std::string_view name;
  std::string_view type;
  bool writable;
};

constexpr std::array<FieldRow, 29> kLicenceFields = {{
    {"Id", "id", false},
    {"OwnerId", "reference", true},
    {"IsDeleted", "boolean", false},
    {"Name", "string", false},  // an auto-number: LIC-000001, ...
    {"CreatedDate", "datetime", false},
    {"CreatedById", "reference", false},
    {"LastModifiedDate", "datetime", false},
    {"LastModifiedById", "reference", false},
    {"SystemModstamp", "datetime", false},
    {"LastViewedDate", "datetime", false},
    {"LastReferencedDate", "datetime", false},
    {"Compte__c", "reference", true},
    {"ExternalId__c", "string", true},
    {"Client_final__c", "string", true},
    {"Email_client_final__c", "email", true},
    {"Methode_de_facturation__c", "string", true},
    {"N_commande_Techdata__c", "string", true},
    {"PO_Calvetrix__c", "string", true},
    {"Prix_unitaire__c", "currency", true},
    {"Produit__c", "string", true},
    {"Quantit__c", "double", true},
    {"SKU__c", "string", true},
    {"Statut__c", "string", true},
    {"Date_de_creation__c", "string", true},
    {"Date_de_mise_jour__c", "string", true},
    {"NCE_Autorenew__c", "boolean", true},
    {"NCE_Frequence__c", "string", true},
    {"NCE_Term__c", "double", true},
    {"NCE_Date_expiration__c", "datetime", true},
}};

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 'a' - 'A') : c;
           };
           return lower(x) == lower(y);
         });
}

std::optional<FieldKind> kindOf(std::string_view type) {
  for (const TypeKind& entry : kTypes) {
    if (entry.type == type) return entry.kind;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FieldKind> kindOfType(std::string_view type) {
  const std::optional<FieldKind> kind = kindOf(type);
  if (kind == FieldKind::ID) return std::nullopt;
  return kind;
}

ObjectFields::ObjectFields() {
  for (const FieldRow& row : kLicenceFields) {
    fields_.push_back(
        ObjectField{std::string(row.name), std::string(row.type), *kindOf(row.type), row.writable});
  }
}

std::optional<std::string> ObjectFields::add(std::string name, std::string_view type) {
  const std::optional<FieldKind> kind = kindOfType(type);
  std::string quoted = "\"";
  quoted += kind ? name : std::string(type);
  quoted += '"';
  if (!kind) return quoted + " is not a field type the sandbox knows";
  if (name.empty() || find(name) != nullptr) return quoted + " is already a field of the object";
  fields_.push_back(ObjectField{std::move(name), std::string(type), *kind, true});
  return std::nullopt;
}

const ObjectField* ObjectFields::find(std::string_view name) const {
  const auto found = std::find_if(fields_.begin(), fields_.end(), [&](const ObjectField& field) {
    return sameName(field.name, name);
  });
  return found == fields_.end() ? nullptr : &*found;
}

}  // namespace seatrelay::sandbox

// The fields of the licence object that the fake Salesforce serves, with their Salesforce types,
// as a describe call lists them: the system fields every custom object has and the fields the
// program maps a subscription onto. Writes, queries and reads are checked against this list, so
// that a field name or a value type that a real org refuses is refused here too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seatrelay::sandbox {

// How a field's values are read and written: what JSON a write may give, how answers show it.
enum class FieldKind {
  ID,        // the record's own id: text
  Text,      // string, email, reference, picklist, ...: JSON strings
  Number,    // double, currency, percent: JSON numbers
  Boolean,   // JSON true or false
  DateTime,  // ISO 8601 texts, answered as 2024-03-01T09:05:07.000+0000
};

struct ObjectField {
  std::string name;  // the API name as Salesforce spells it
  std::string type;  // the describe type: "id", "string", "email", "double", "datetime", ...
  FieldKind kind = FieldKind::Text;
  bool writable = true;  // createable and updateable; false: INVALID_FIELD_FOR_INSERT_UPDATE
};

// The kind of a describe type a scenario may give an extra field ("string", "textarea",
// "email", "phone", "url", "picklist", "reference", "double", "currency", "percent", "boolean",
// "datetime"); nothing for any other type.
std::optional<FieldKind> kindOfType(std::string_view type);

class ObjectFields {
 public:
  // The licence object's own fields.
  ObjectFields();

  // Adds a writable field of describe type `type`. The error text when the name is already a
  // field (in any letter case) or the type is not one of kindOfType()'s.
  std::optional<std::string> add(std::string name, std::string_view type);

  // The field of this name in any letter case, as Salesforce matches names; nullptr if none.
  const ObjectField* find(std::string_view name) const;

  // Every field, in describe order.
  const std::vector<ObjectField>& all() const { return fields_; }

 private:
  std::vector<ObjectField> fields_;
};

}  // namespace seatrelay::sandbox

// The compact JSON form of a record, written from its field table: an object with every field in
// table order under its member name, nested records as objects, lists as arrays, an absent list
// as null, maps as objects. The search-index document of a subscription is this form.
// Internal to records.cc, which defines the tables.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json.h"
#include "techdata/record_fields.h"

namespace seatrelay::techdata::fields {

// Writers by field type, each appending one JSON value.
inline void write(std::string& out, const std::string& text) { json::appendString(out, text); }

inline void write(std::string& out, std::int64_t number) { json::appendInt(out, number); }

inline void write(std::string& out, double number) {
  if (std::isfinite(number)) {
    json::appendDouble(out, number);
  } else {
    out += "null";  // cannot come from an answer; written as JSON.stringify would
  }
}

template <typename R>
void write(std::string& out, const R& record);
template <typename T>
void write(std::string& out, const std::vector<T>& list);
template <typename T>
void write(std::string& out, const std::optional<T>& value);
template <typename T>
void write(std::string& out, const std::map<std::string, T>& map);

template <typename T>
void write(std::string& out, const std::vector<T>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    write(out, list[i]);
  }
  out += ']';
}

template <typename T>
void write(std::string& out, const std::optional<T>& value) {
  if (value) {
    write(out, *value);
  } else {
    out += "null";
  }
}

template <typename T>
void write(std::string& out, const std::map<std::string, T>& map) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ',';
    first = false;
    json::appendString(out, key);
    out += ':';
    write(out, value);
  }
  out += '}';
}

// What comes before each field's value in the object of record R: the separator, then the
// member name (plain ASCII: nothing to escape) and its colon. Built once per record kind.
template <typename R>
const std::vector<std::string>& memberPrefixes() {
  static const std::vector<std::string> prefixes = [] {
    std::vector<std::string> built;
    for (const Field<R>& field : fieldsOf<R>()) {
      std::string& prefix = built.emplace_back(built.empty() ? "\"" : ",\"");
      prefix += field.name;
      prefix += "\":";
    }
    return built;
  }();
  return prefixes;
}

template <typename R>
void write(std::string& out, const R& record) {
  const std::span<const Field<R>> fields = fieldsOf<R>();
  const std::vector<std::string>& prefixes = memberPrefixes<R>();
  out += '{';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    out += prefixes[i];
    fields[i].codec.write(out, record);
  }
  out += '}';
}

// The writer of the field `member` of its record, for the field tables.
template <auto member>
void writeMember(std::string& out, const RecordOf<member>& record) {
  write(out, record.*member);
}

}  // namespace seatrelay::techdata::fields

// The tree-walking decoder of the Tech Data records, kept as the reference that the one-pass
// decoder (src/techdata/record_decoder.h) is checked against: it parses the whole answer with
// json::parse, then walks the tree through field tables of its own (records_fuzz.cc). Used only
// by the records fuzz entry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace seatrelay::fuzz::tree {

// Longest piece of a wrong value quoted in a failure text.
constexpr std::size_t kMaxQuotedBytes = 40;

// Walks the document beside the records: the path to the current value and the failures.
class Decoder {
 public:
  // Each extends the path to the value about to be decoded and returns the mark to leave() at.
  std::size_t enterField(std::string_view name) {
    const std::size_t mark = path_.size();
    if (mark > 0) path_ += '.';
    path_ += name;
    return mark;
  }
  std::size_t enterIndex(std::size_t index) {
    const std::size_t mark = path_.size();
    path_ += '[' + std::to_string(index) + ']';
    return mark;
  }
  std::size_t enterKey(std::string_view key) {
    const std::size_t mark = path_.size();
    path_ += '[';
    json::appendString(path_, key.substr(0, kMaxQuotedBytes));
    path_ += ']';
    return mark;
  }
  void leave(std::size_t mark) { path_.resize(mark); }

  // Records that `value` does not fit the current field, which expects `expected`. The value
  // itself is quoted only for number fields: a text field's value could be a secret.
  void fail(const json::Value& value, std::string_view expected) {
    if (failures_++ > 0) return;
    const bool quote = expected == "integer" || expected == "float";
    first_ = "cannot decode " + describe(value, quote) + " into " +
             (path_.empty() ? "the answer" : "field " + path_) + " (" + std::string(expected) + ")";
  }

  std::optional<std::string> result(std::string_view record) const {
    if (failures_ == 0) return std::nullopt;
    std::string text = std::string(record) + ": " + first_;
    if (failures_ > 1) text += " (and " + std::to_string(failures_ - 1) + " more)";
    return text;
  }

 private:
  static std::string describe(const json::Value& value, bool quote) {
    switch (value.kind()) {
      case json::Value::Kind::Null:
        return "null";
      case json::Value::Kind::Bool:
        return *value.asBool() ? "true" : "false";
      case json::Value::Kind::Number:
        return quote ? "number " + value.asNumber()->literal.substr(0, kMaxQuotedBytes) : "number";
      case json::Value::Kind::String: {
        if (!quote) return "string";
        std::string text = "string ";
        json::appendString(text, value.asString()->substr(0, kMaxQuotedBytes));
        return text;
      }
      case json::Value::Kind::Array:
        return "array";
      case json::Value::Kind::Object:
        return "object";
    }
    return "value";
  }

  std::string path_;
  std::string first_;
  std::size_t failures_ = 0;
};

// One field of record R: its JSON name and how a member value is decoded into it.
template <typename R>
struct Field {
  std::string_view name;
  void (*decode)(const json::Value&, R&, Decoder&);
};

// The field table of each record (specialised where the tables are defined).
template <typename R>
std::span<const Field<R>> fieldsOf();

// Decoders by field type. None is called with null: a null member, list element or map value
// is skipped, so its field, element or entry keeps its zero value.
inline void read(const json::Value& value, std::string& field, Decoder& decoder) {
  if (const std::string* text = value.asString()) {
    field = *text;
  } else {
    decoder.fail(value, "text");
  }
}

inline void read(const json::Value& value, std::int64_t& field, Decoder& decoder) {
  if (const auto number = value.asInt()) {
    field = *number;
  } else {
    decoder.fail(value, "integer");
  }
}

inline void read(const json::Value& value, double& field, Decoder& decoder) {
  if (const auto number = value.asDouble()) {
    field = *number;
  } else {
    decoder.fail(value, "float");
  }
}

template <typename R>
void read(const json::Value& value, R& record, Decoder& decoder);

template <typename T>
void read(const json::Value& value, std::vector<T>& list, Decoder& decoder) {
  const json::Array* items = value.asArray();
  if (items == nullptr) return decoder.fail(value, "list");
  list.assign(items->size(), T{});
  for (std::size_t i = 0; i < items->size(); ++i) {
    if ((*items)[i].isNull()) continue;
    const std::size_t mark = decoder.enterIndex(i);
    read((*items)[i], list[i], decoder);
    decoder.leave(mark);
  }
}

template <typename T>
void read(const json::Value& value, std::optional<std::vector<T>>& list, Decoder& decoder) {
  if (value.asArray() == nullptr) return decoder.fail(value, "list");
  read(value, list.emplace(), decoder);
}

// A later member of the same name replaces the entry with a fresh record.
template <typename T>
void read(const json::Value& value, std::map<std::string, T>& map, Decoder& decoder) {
  const json::Object* members = value.asObject();
  if (members == nullptr) return decoder.fail(value, "object");
  for (const auto& [key, member] : *members) {
    T record{};
    if (!member.isNull()) {
      const std::size_t mark = decoder.enterKey(key);
      read(member, record, decoder);
      decoder.leave(mark);
    }
    map.insert_or_assign(key, std::move(record));
  }
}

// ASCII letters ignoring case, plus the two non-ASCII characters whose simple case folding is
// an ASCII letter: U+212A KELVIN SIGN (k) and U+017F LONG S (s). Field names are ASCII.
inline bool equalFold(std::string_view member, std::string_view name) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  std::size_t i = 0;
  for (const char wanted : name) {
    if (i >= member.size()) return false;
    char got = lower(member[i]);
    std::size_t width = 1;
    if (member.substr(i, 3) == "\xE2\x84\xAA") {
      got = 'k';
      width = 3;
    } else if (member.substr(i, 2) == "\xC5\xBF") {
      got = 's';
      width = 2;
    }
    if (got != lower(wanted)) return false;
    i += width;
  }
  return i == member.size();
}

template <typename R>
const Field<R>* match(std::span<const Field<R>> fields, std::string_view member) {
  for (const Field<R>& field : fields) {
    if (field.name == member) return &field;
  }
  for (const Field<R>& field : fields) {
    if (equalFold(member, field.name)) return &field;
  }
  return nullptr;
}

// A record from an object; members fill fields in document order, so a later duplicate wins
// (and a nested record named twice is decoded twice into the same record).
template <typename R>
void read(const json::Value& value, R& record, Decoder& decoder) {
  const json::Object* members = value.asObject();
  if (members == nullptr) return decoder.fail(value, "object");
  for (const auto& [name, member] : *members) {
    const Field<R>* field = match(fieldsOf<R>(), name);
    if (field == nullptr || member.isNull()) continue;
    const std::size_t mark = decoder.enterField(field->name);
    field->decode(member, record, decoder);
    decoder.leave(mark);
  }
}

template <typename M>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Record = R;
};

template <auto member>
void decodeMember(const json::Value& value, typename MemberOf<decltype(member)>::Record& record,
                  Decoder& decoder) {
  read(value, record.*member, decoder);
}

// The decoder of one member field: {"name", into<&Record::Field>}.
template <auto member>
constexpr auto into = &decodeMember<member>;

// Parses `body` and decodes it into `record`; nullopt on success, else the failure text headed
// by the record's name.
template <typename R>
std::optional<std::string> decode(std::string_view body, R& record, std::string_view recordName) {
  const auto parsed = json::parse(body);
  if (!parsed) return std::string(recordName) + ": " + parsed.error();
  if (parsed->isNull()) return std::nullopt;  // the zero record
  Decoder decoder;
  read(*parsed, record, decoder);
  return decoder.result(recordName);
}

}  // namespace seatrelay::fuzz::tree

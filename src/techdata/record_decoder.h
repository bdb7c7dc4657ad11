// The one-pass decoder behind the Tech Data records: it pulls tokens from json::Reader and fills
// a record through its field table, matching each member to a field by exact name, else ignoring
// letter case. A value of the wrong type is skipped and remembered, so one bad value does not
// hide the rest; a text that turns out malformed leaves the record zero-filled.
// Internal to records.cc, which defines the tables.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "platform/json_reader.h"
#include "techdata/record_fields.h"

namespace seatrelay::techdata::fields {

// Longest piece of a wrong value quoted in a failure text.
constexpr std::size_t kMaxQuotedBytes = 40;

// Walks the document beside the records: the path to the current value and the failures. The
// path is kept as steps and written out only for a failure.
class Decoder {
 public:
  // Each extends the path to the value about to be decoded and returns the mark to leave() at.
  // A name or key must stay valid until then.
  std::size_t enterField(std::string_view name) { return enter({Step::Field, name, 0}); }
  std::size_t enterIndex(std::size_t index) { return enter({Step::Index, {}, index}); }
  std::size_t enterKey(std::string_view key) { return enter({Step::Key, key, 0}); }
  void leave(std::size_t mark) { steps_.resize(mark); }

  // Records that the value that begins with `token` (`text` being the reader's text for it)
  // does not fit the current field, which expects `expected`. The value itself is quoted only
  // for number fields: a text field's value could be a secret.
  void fail(json::Token token, std::string_view text, std::string_view expected) {
    if (failures_++ > 0) return;
    const bool quote = expected == "integer" || expected == "float";
    const std::string path = this->path();
    first_ = "cannot decode " + describe(token, text, quote) + " into " +
             (path.empty() ? "the answer" : "field " + path) + " (" + std::string(expected) + ")";
  }

  std::optional<std::string> result(std::string_view record) const {
    if (failures_ == 0) return std::nullopt;
    std::string text = std::string(record) + ": " + first_;
    if (failures_ > 1) text += " (and " + std::to_string(failures_ - 1) + " more)";
    return text;
  }

 private:
  static std::string describe(json::Token token, std::string_view text, bool quote) {
    switch (token) {
      case json::Token::Null:
        return "null";
      case json::Token::True:
        return "true";
      case json::Token::False:
        return "false";
      case json::Token::Number:
        return quote ? "number " + std::string(text.substr(0, kMaxQuotedBytes)) : "number";
      case json::Token::String: {
        if (!quote) return "string";
        std::string quoted = "string ";
        json::appendString(quoted, text.substr(0, kMaxQuotedBytes));
        return quoted;
      }
      case json::Token::BeginArray:
        return "array";
      case json::Token::BeginObject:
        return "object";
      default:
        return "value";
    }
  }

  struct Step {
    enum Kind { Field, Index, Key } kind;
    std::string_view text;  // a field's name or a key
    std::size_t index;
  };

  std::size_t enter(Step step) {
    steps_.push_back(step);
    return steps_.size() - 1;
  }

  // "a.b[2][\"key\"].c": fields joined by dots, list indexes and quoted keys in brackets.
  std::string path() const {
    std::string path;
    for (const Step& step : steps_) {
      switch (step.kind) {
        case Step::Field:
          if (!path.empty()) path += '.';
          path += step.text;
          break;
        case Step::Index:
          path += '[' + std::to_string(step.index) + ']';
          break;
        case Step::Key:
          path += '[';
          json::appendString(path, step.text.substr(0, kMaxQuotedBytes));
          path += ']';
          break;
      }
    }
    return path;
  }

  std::vector<Step> steps_;
  std::string first_;
  std::size_t failures_ = 0;
};

// Records a value that does not fit its field, which expects `expected`, and reads past it.
inline void reject(json::Reader& reader, json::Token token, Decoder& decoder,
                   std::string_view expected) {
  decoder.fail(token, reader.text(), expected);
  reader.skipRest(token);
}

// Decoders by field type, each given the first token of the value and reading the value whole.
// None is given Null: a null member, list element or map value is skipped, so its field,
// element or entry keeps its zero value.
inline void read(json::Reader& reader, json::Token token, std::string& field, Decoder& decoder) {
  if (token != json::Token::String) return reject(reader, token, decoder, "text");
  field = reader.text();
}

inline void read(json::Reader& reader, json::Token token, std::int64_t& field, Decoder& decoder) {
  const auto number = token == json::Token::Number ? json::toInt(reader.text()) : std::nullopt;
  if (!number) return reject(reader, token, decoder, "integer");
  field = *number;
}

inline void read(json::Reader& reader, json::Token token, double& field, Decoder& decoder) {
  const auto number = token == json::Token::Number ? json::toDouble(reader.text()) : std::nullopt;
  if (!number) return reject(reader, token, decoder, "float");
  field = *number;
}

template <typename R>
void read(json::Reader& reader, json::Token token, R& record, Decoder& decoder);
template <typename T>
void read(json::Reader& reader, json::Token token, std::map<std::string, T>& map, Decoder& decoder);

// A list is replaced by the array's elements.
template <typename T>
void read(json::Reader& reader, json::Token token, std::vector<T>& list, Decoder& decoder) {
  if (token != json::Token::BeginArray) return reject(reader, token, decoder, "list");
  list.clear();
  for (json::Token item = reader.next(); item != json::Token::EndArray; item = reader.next()) {
    if (item == json::Token::Error) return;
    const std::size_t index = list.size();
    T& element = list.emplace_back();
    if (item == json::Token::Null) continue;
    const std::size_t mark = decoder.enterIndex(index);
    read(reader, item, element, decoder);
    decoder.leave(mark);
  }
}

template <typename T>
void read(json::Reader& reader, json::Token token, std::optional<std::vector<T>>& list,
          Decoder& decoder) {
  if (token != json::Token::BeginArray) return reject(reader, token, decoder, "list");
  read(reader, token, list.emplace(), decoder);
}

// A later member of the same name replaces the entry with a fresh record.
template <typename T>
void read(json::Reader& reader, json::Token token, std::map<std::string, T>& map,
          Decoder& decoder) {
  if (token != json::Token::BeginObject) return reject(reader, token, decoder, "object");
  while (reader.next() == json::Token::Name) {
    const auto [entry, added] = map.try_emplace(std::string(reader.text()));
    if (!added) entry->second = T{};
    const json::Token value = reader.next();
    if (value == json::Token::Null || value == json::Token::Error) continue;
    const std::size_t mark = decoder.enterKey(entry->first);
    read(reader, value, entry->second, decoder);
    decoder.leave(mark);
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

// The field named `member`: exactly, else ignoring letter case. Members mostly come in table
// order, so the field after the one matched last (`expected`) is tried first.
template <typename R>
const Field<R>* match(std::span<const Field<R>> fields, std::string_view member,
                      std::size_t expected) {
  if (expected < fields.size() && fields[expected].name == member) return &fields[expected];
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
void read(json::Reader& reader, json::Token token, R& record, Decoder& decoder) {
  if (token != json::Token::BeginObject) return reject(reader, token, decoder, "object");
  const std::span<const Field<R>> fields = fieldsOf<R>();
  std::size_t expected = 0;
  while (reader.next() == json::Token::Name) {
    const Field<R>* field = match(fields, reader.text(), expected);
    const json::Token value = reader.next();
    if (field == nullptr || value == json::Token::Null || value == json::Token::Error) {
      reader.skipRest(value);
      continue;
    }
    expected = static_cast<std::size_t>(field - fields.data()) + 1;
    const std::size_t mark = decoder.enterField(field->name);
    field->codec.decode(reader, value, record, decoder);
    decoder.leave(mark);
  }
}

// The decoder of the field `member` of its record, for the field tables.
template <auto member>
void decodeMember(json::Reader& reader, json::Token token, RecordOf<member>& record,
                  Decoder& decoder) {
  read(reader, token, record.*member, decoder);
}

// Decodes `body` into `record` in one pass; nullopt on success, else the failure text headed by
// the record's name. A body that is not one JSON text resets the record to zero, whatever was
// filled before the fault showed; the bare literal null leaves it as it is.
template <typename R>
std::optional<std::string> decode(std::string_view body, R& record, std::string_view recordName) {
  json::Reader reader(body);
  Decoder decoder;
  const json::Token first = reader.next();
  if (first != json::Token::Null && first != json::Token::Error) {
    read(reader, first, record, decoder);
  }
  if (reader.next() != json::Token::End) {
    record = R{};
    return std::string(recordName) + ": " + reader.error();
  }
  return decoder.result(recordName);
}

}  // namespace seatrelay::techdata::fields

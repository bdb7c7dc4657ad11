// The field table of a record: for each field, in field order, its JSON member name and how a
// member value is decoded into it and written from it. One table per record kind (records.cc)
// serves both the decoder (record_decoder.h) and the document writer (record_writer.h), so each
// member name is written once. Internal to records.cc.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/json_reader.h"

namespace seatrelay::techdata::fields {

class Decoder;

// How one field of record R is decoded (given the first token of the member's value, never
// Null) and how its value is written.
template <typename R>
struct Codec {
  void (*decode)(json::Reader&, json::Token, R&, Decoder&);
  void (*write)(std::string&, const R&);
};

// One field of record R: its JSON member name (plain ASCII) and its codec.
template <typename R>
struct Field {
  std::string_view name;
  Codec<R> codec;
};

// The field table of each record (specialised where the tables are defined).
template <typename R>
std::span<const Field<R>> fieldsOf();

// The record type of a pointer to member.
template <typename M>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Record = R;
};
template <auto member>
using RecordOf = typename MemberOf<decltype(member)>::Record;

}  // namespace seatrelay::techdata::fields

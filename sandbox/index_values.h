// Indexing one JSON value into one leaf field, the way Elasticsearch's field mappers do it:
// what the index keeps of the value (a long keeps 12 of 12.5, a float 19.989999771118164 of
// 19.99, a date its milliseconds since 1970), that a null or an empty string into a number
// indexes nothing, or why the value cannot be indexed, worded as the mapper words the cause.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index_mapping.h"
#include "platform/json.h"
#include "search_failure.h"

namespace seatrelay::sandbox {

struct LeafValue {
  enum class Outcome {
    Indexed,    // `indexed` holds what the index keeps
    Nothing,    // null, or "" into a number: no value, no error
    TooLong,    // a keyword longer than ignore_above: left out, the document kept
    Malformed,  // cannot be indexed: `cause` says why
  };
  Outcome outcome = Outcome::Nothing;
  json::Value indexed;
  SearchFailure cause;
};

// Indexes `value` (a scalar; an object or an array is the caller's concern) into `field`, a
// leaf (not an object or nested field). A null takes the field's null_value, if any;
// `coerce` is the index's default for numbers without their own "coerce".
LeafValue indexLeaf(const FieldMapping& field, const json::Value& value, bool coerce = true);

// Java's Long.parseLong and Double.parseDouble, which decide whether a string is a number
// (blanks around, an f or d suffix, NaN and Infinity are numbers to the latter).
std::optional<std::int64_t> parseJavaLong(std::string_view text);
std::optional<double> parseJavaDouble(const std::string& text);

// A value as Elasticsearch previews it in an error: a string as is, a number as written, an
// object as {a=1, b=x}, an array as [1, 2].
std::string valuePreview(const json::Value& value);

}  // namespace seatrelay::sandbox

// Where a member's value sits in a JSON text, for error messages that name a line and a column
// as Salesforce's JSON reader does ("at [line:1, column:15]"). The parsed value does not keep
// positions, so the raw text is scanned again, only when a message needs one.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace seatrelay::sandbox {

struct TextPosition {
  std::size_t line = 1;    // from 1
  std::size_t column = 1;  // from 1, in bytes
};

// Where the value of the first member named `name` (its raw text between the quotes) starts, in
// the `objectIndex`-th object (from 0, in document order) among the objects nested `depth`
// levels deep in the JSON text `text` (the outermost value is at depth 1; the records of
// {"records":[{..},{..}]} are at depth 3). Nothing when there is no such member or the text is
// not well formed up to it.
std::optional<TextPosition> memberValuePosition(std::string_view text, std::size_t depth,
                                                std::size_t objectIndex, std::string_view name);

}  // namespace seatrelay::sandbox

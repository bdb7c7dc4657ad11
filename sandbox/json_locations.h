// Where the values of a JSON text start, for error messages that point into a document the way
// Elasticsearch's do ("[1:27] failed to parse field [..]"): line and column from 1, the column
// counted in bytes from the start of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace seatrelay::sandbox {

// The byte offset where each value of `json` starts, in document order: an object or array
// before its members, members in the order written. Precondition: `json` is valid JSON.
std::vector<std::size_t> valueOffsets(std::string_view json);

// "line:column" of the byte at `offset` of `text`.
std::string lineColumn(std::string_view text, std::size_t offset);

}  // namespace seatrelay::sandbox

// The query forms the fake Salesforce serves, "SELECT field, ... FROM object" with an optional
// "LIMIT n", which are the forms the program sends; anything else is answered MALFORMED_QUERY
// by the service.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seatrelay::sandbox {

struct Soql {
  std::vector<std::string> fields;   // in the order of the query
  std::vector<std::size_t> offsets;  // where each field starts in the query text, from 0
  std::string object;
  std::optional<std::size_t> limit;  // LIMIT n: at most n records
};

// "SELECT a, b FROM Object [LIMIT n]": keywords in any case, blanks around names and commas
// allowed, names without blanks, n a whole number. Nothing for any other form.
std::optional<Soql> parseSoql(std::string_view text);

}  // namespace seatrelay::sandbox

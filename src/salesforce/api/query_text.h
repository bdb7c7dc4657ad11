// A SOQL text as the REST query resource takes it after "?q=".
#pragma once

#include <string>
#include <string_view>

namespace seatrelay::salesforce::api {

// `query` escaped for use after "/query?q=": ASCII letters, digits and - _ . ~ $ & + : = @ as
// they are, every other byte as "%XX" (upper-case hex), so a blank is "%20", never "+". UTF-8
// text is escaped byte by byte.
std::string escapeQueryText(std::string_view query);

}  // namespace seatrelay::salesforce::api

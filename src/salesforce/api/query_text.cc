// The query text's escape: the unreserved characters of RFC 3986 and the few others the query
// resource reads as themselves.
#include "salesforce/api/query_text.h"

namespace seatrelay::salesforce::api {

std::string escapeQueryText(std::string_view query) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(query.size());
  for (const char ch : query) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    const bool keep = alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '$' ||
                      c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace seatrelay::salesforce::api

// Text encodings for requests: base64 for signatures and basic authentication, percent-encoding
// of one URL path segment, and form bodies.
// Each is a pure function over bytes; UTF-8 text is encoded byte by byte.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seatrelay::platform {

// Standard base64 (RFC 4648 section 4 alphabet), padded with "=", without line breaks.
std::string base64Encode(std::string_view bytes);

// base64url (RFC 4648 section 5 alphabet: "-" and "_" for "+" and "/"), without padding, as
// JSON Web Tokens write their parts.
std::string base64urlEncode(std::string_view bytes);

// `segment` escaped so that it stays one path segment and reaches the server unchanged: ASCII
// letters, digits and "-", ".", "_", "~" as they are, every other byte as "%XX" (upper-case hex).
// A segment made only of dots has each dot written as "%2E", so "." and ".." never act as
// relative steps. The empty text stays empty.
std::string escapePathSegment(std::string_view segment);

// An application/x-www-form-urlencoded body: the pairs sorted by name in byte order (pairs of
// equal names keep their order), each written name=value, joined by "&". Names and values are
// escaped alike: ASCII letters, digits, "-", "_", ".", "~" as they are, a blank as "+", every
// other byte as "%XX" (upper-case hex).
std::string formEncode(std::vector<std::pair<std::string, std::string>> pairs);

// The same form with the pairs in the order given.
std::string formEncodeInOrder(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace seatrelay::platform

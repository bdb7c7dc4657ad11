// Decoders for what clients send to the fake services: percent-encoded path segments, form
// bodies, base64 credentials and the base64url parts of signed tokens. Strict on purpose: a client
// that encodes sloppily should be refused by the sandbox rather than accepted by luck.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seatrelay::sandbox {

// Decodes each "%" and two hexadecimal digits into its byte; every other character, "+"
// included, stands for itself. Nothing when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecode(std::string_view text);

// One name and value of an application/x-www-form-urlencoded body.
using FormField = std::pair<std::string, std::string>;

// Splits a form body on "&" and each piece on its first "=", then decodes "+" as a blank and
// percent escapes. Empty pieces are skipped. Nothing when an escape is malformed.
std::optional<std::vector<FormField>> formDecode(std::string_view body);

// The value of field `name` of a decoded form when it appears exactly once; nothing when it
// is absent or repeated.
std::optional<std::string> formField(const std::vector<FormField>& form, std::string_view name);

// Standard base64 (RFC 4648 section 4) with "=" padding to a multiple of four characters, no
// line breaks and zero unused bits, so that exactly one text decodes to each byte string.
std::optional<std::string> base64Decode(std::string_view text);

// Base64url (RFC 4648 section 5: "-" and "_" for "+" and "/") without padding, as the parts of
// a JSON Web Token are written, with zero unused bits.
std::optional<std::string> base64urlDecode(std::string_view text);

}  // namespace seatrelay::sandbox

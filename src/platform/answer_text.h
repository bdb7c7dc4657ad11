// What a service's refusal says, in a few words for a line that names the cause of a stop: the
// error shapes the services answer with, or else the answer's first line, never a whole page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace seatrelay::platform {

// The most bytes of an answer a cause quotes.
inline constexpr std::size_t kMaxAnswerTextBytes = 300;

// The error an answer body states, on one line: "code: description" of an OAuth 2.0 error
// ({"error":..,"error_description":..}), "type: reason" of an Elasticsearch error
// ({"error":{"type":..,"reason":..}}, or the inner object alone), "code: message" of a
// Salesforce or Entra ID error list or object, Tech Data's "ErrorMessage"; otherwise the body's
// first non-empty line. Cut after kMaxAnswerTextBytes bytes (never inside a UTF-8 sequence) and
// followed by "…" when longer; empty for an empty or blank body.
std::string answerErrorText(std::string_view body);

// A request as a cause names it: "GET /endCustomer/details/1 at https://host": the method, the
// path without query or fragment (where a signature may travel), and the address as
// addressForMessage() shows it.
std::string callForMessage(std::string_view method, std::string_view url);

}  // namespace seatrelay::platform

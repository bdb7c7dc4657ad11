// Addresses as lines, records and notices show them. An address may carry a user name and
// password ("https://user:secret@host"), and its path and query carry ids and signatures:
// failure texts show only the scheme and host, and a line that names a whole address shows it
// with its password replaced. Start-up checks each configured address here too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seatrelay::platform {

// The pieces of a URL text, found without judging whether the URL is valid.
struct URLPieces {
  std::string_view scheme;    // empty when there is no "scheme://"
  std::string_view userinfo;  // before the last '@' of the authority; empty when none
  bool hasUserinfo = false;   // an '@' in the authority, even with nothing before it
  std::string_view hostPort;
  std::string_view rest;  // path, query and fragment
};

URLPieces splitURL(std::string_view url);

// The address of `url` as failure texts may show it: "scheme://host[:port]", without userinfo,
// path, query or fragment. A text without "://" is cut the same way and shown without a scheme.
// The one place that cuts addresses for messages.
std::string addressForMessage(std::string_view url);

// The whole of `url` as a line may show it: the password of its user information replaced by
// "***" ("http://user:***@host/path"); user information without a password may be a token
// and is replaced whole ("http://***@host"). Anything else stays as it is.
std::string urlForMessage(std::string_view url);

// What is wrong with `url` as the address of a service, or nothing: a line break or another
// control character, a blank, a scheme other than http or https, no host.
std::optional<std::string> addressProblem(std::string_view url);

}  // namespace seatrelay::platform

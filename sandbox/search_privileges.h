// The security side of the fake cluster: which index privileges grant which (all > write >
// index > create > create_doc, all > manage > create_index...), the answer of
// _security/user/_has_privileges, and the 403 of an action the account may not carry out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"
#include "search_failure.h"

namespace seatrelay::sandbox {

// Whether an account holding the index privileges `held` may do what `wanted` allows.
bool grants(const std::vector<std::string>& held, std::string_view wanted);

// Who asks: the account's user name, and the id of the API key when one was used.
struct Principal {
  std::string user;
  std::string apiKeyID;  // empty for basic authentication
};

struct PrivilegesAnswer {
  std::optional<SearchFailure> failure;  // an unknown privilege or a malformed body
  json::Value body;
};

// The answer to _has_privileges with `request` (nullptr: no body) for `who`, which holds
// `held` on `index` and no privilege on any other index; cluster privileges are all held,
// application privileges none.
PrivilegesAnswer hasPrivileges(const json::Value* request, const Principal& who,
                               const std::string& index, const std::vector<std::string>& held);

// The 403 security_exception of `action` ("indices:data/write/index") on `index`, which the
// index privileges `grantedBy` ("index,write,all") would allow.
SearchFailure unauthorized(std::string_view action, const Principal& who, const std::string& index,
                           std::string_view grantedBy);

}  // namespace seatrelay::sandbox

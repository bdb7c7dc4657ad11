// The names Elasticsearch (and OpenSearch) accept for an index. An operator with several
// tenants on one host gives each its own index; a name the cluster would refuse is caught at
// start-up, with the rule it breaks, instead of at the first write of a run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seatrelay::searchindex {

// The longest index name, in bytes (not characters).
inline constexpr std::size_t kMaxIndexNameBytes = 255;

// Why `name` is not a valid index name, worded as the rule it breaks ("must be lower case");
// nullopt for a valid one. The rules of the create index API: not empty; lower case only; none
// of \ / * ? " < > | , # : or a space; not starting with -, _ or +; not "." or ".."; at most 255
// bytes.
std::optional<std::string> indexNameProblem(std::string_view name);

}  // namespace seatrelay::searchindex

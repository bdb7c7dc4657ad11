// The create index API's rules for a name, checked byte by byte. Upper case is checked for
// ASCII letters only: every other byte of UTF-8 text passes as the cluster would take it.
#include "searchindex/index_name.h"

namespace seatrelay::searchindex {

std::optional<std::string> indexNameProblem(std::string_view name) {
  if (name.empty()) return "must not be empty";
  if (name == "." || name == "..") return "must not be . or ..";
  if (name.size() > kMaxIndexNameBytes) return "must be at most 255 bytes long";
  if (name.front() == '-' || name.front() == '_' || name.front() == '+') {
    return "must not start with -, _ or +";
  }
  constexpr std::string_view kForbidden = "\\/*?\"<>|,#: ";
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') return "must be lower case";
    if (kForbidden.find(c) != std::string_view::npos) {
      return "must not hold \\ / * ? \" < > | , # : or a space";
    }
  }
  return std::nullopt;
}

}  // namespace seatrelay::searchindex

// The SOQL form the fake Salesforce understands, read with ASCII case folding on the keywords
// only: field and object names keep their case.
#include "soql.h"

#include <cctype>
#include <charconv>

namespace seatrelay::sandbox {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<Soql> parseSoql(std::string_view query) {
  const std::string_view text = trim(query);
  const auto start = static_cast<std::size_t>(text.data() - query.data());
  const std::string upperText = upper(text);
  if (!upperText.starts_with("SELECT ")) return std::nullopt;
  const std::size_t from = upperText.find(" FROM ");
  if (from == std::string::npos) return std::nullopt;
  Soql soql;
  std::string_view tail = trim(text.substr(from + 6));
  if (const std::size_t limit = upper(tail).find(" LIMIT "); limit != std::string::npos) {
    const std::string_view count = trim(tail.substr(limit + 7));
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
    if (ec != std::errc() || end != count.data() + count.size()) return std::nullopt;
    soql.limit = n;
    tail = trim(tail.substr(0, limit));
  }
  soql.object = std::string(tail);
  std::string_view list = text.substr(7, from - 7);
  std::size_t listAt = start + 7;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    const std::string_view field = trim(item);
    if (field.empty() || field.find(' ') != std::string_view::npos) return std::nullopt;
    soql.fields.emplace_back(field);
    soql.offsets.push_back(listAt + static_cast<std::size_t>(field.data() - item.data()));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    listAt += comma + 1;
  }
  if (soql.object.empty() || soql.object.find(' ') != std::string::npos) return std::nullopt;
  return soql;
}

}  // namespace seatrelay::sandbox

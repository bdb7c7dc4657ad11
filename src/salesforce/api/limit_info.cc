// Reading the api-usage entry of Sforce-Limit-Info.
#include "salesforce/api/limit_info.h"

#include <charconv>

namespace seatrelay::salesforce::api {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<std::int64_t> count(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ApiUsage> parseLimitInfo(std::string_view value) {
  constexpr std::string_view kName = "api-usage=";
  while (!value.empty()) {
    const std::size_t end = std::min(value.find(';'), value.size());
    const std::string_view entry = trimmed(value.substr(0, end));
    value.remove_prefix(std::min(end + 1, value.size()));
    if (!entry.starts_with(kName)) continue;
    const std::string_view numbers = entry.substr(kName.size());
    const std::size_t slash = numbers.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto used = count(numbers.substr(0, slash));
    const auto max = count(numbers.substr(slash + 1));
    if (!used || !max || *max == 0) return std::nullopt;
    return ApiUsage{.used = *used, .max = *max};
  }
  return std::nullopt;
}

std::string usageText(const ApiUsage& usage) {
  return std::to_string(usage.used) + "/" + std::to_string(usage.max);
}

}  // namespace seatrelay::salesforce::api

// Reading the "vNN.0" segment of a REST path.
#include "api_versions.h"

#include <charconv>
#include <optional>

namespace seatrelay::sandbox {
namespace {

// The major version of "vNN.0" (no sign, no leading zero); nothing for any other text.
std::optional<int> majorVersion(std::string_view segment) {
  if (segment.size() < 4 || segment.front() != 'v' || !segment.ends_with(".0")) {
    return std::nullopt;
  }
  const std::string_view number = segment.substr(1, segment.size() - 3);
  int major = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), major);
  if (error != std::errc() || end != number.data() + number.size() || number.front() == '0') {
    return std::nullopt;
  }
  return major;
}

}  // namespace

ApiVersion apiVersionOf(std::string_view segment) {
  const std::optional<int> major = majorVersion(segment);
  if (!major || *major < kOldestRetiredVersion || *major > kNewestServedVersion) {
    return ApiVersion::Unknown;
  }
  return *major < kOldestServedVersion ? ApiVersion::Retired : ApiVersion::Served;
}

bool hasCollections(std::string_view segment) {
  const std::optional<int> major = majorVersion(segment);
  return apiVersionOf(segment) == ApiVersion::Served && *major >= kCollectionsVersion;
}

}  // namespace seatrelay::sandbox

// Media type parsing for the fake Elasticsearch.
#include "search_media.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kCompatibleVersion = "8";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The value of parameter `name` in "type; a=1; b=2", unquoted; empty when absent.
std::string parameter(std::string_view mediaType, std::string_view name) {
  std::size_t semicolon = mediaType.find(';');
  while (semicolon != std::string_view::npos) {
    mediaType.remove_prefix(semicolon + 1);
    semicolon = mediaType.find(';');
    const std::string_view item = trimmed(mediaType.substr(0, semicolon));
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || lowerCase(trimmed(item.substr(0, equals))) != name) {
      continue;
    }
    std::string_view value = trimmed(item.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return {};
}

}  // namespace

std::optional<BodyMedia> bodyMedia(std::string_view contentType) {
  const std::string type = lowerCase(trimmed(contentType.substr(0, contentType.find(';'))));
  if (type == "application/json") return BodyMedia{MediaFlavour::Plain, false};
  if (type == "application/x-ndjson") return BodyMedia{MediaFlavour::Plain, true};
  const bool vendorJson = type == "application/vnd.elasticsearch+json";
  const bool vendorNdjson = type == "application/vnd.elasticsearch+x-ndjson";
  if ((vendorJson || vendorNdjson) &&
      parameter(contentType, "compatible-with") == kCompatibleVersion) {
    return BodyMedia{MediaFlavour::Compatible, vendorNdjson};
  }
  return std::nullopt;
}

MediaFlavour answerFlavour(const httplib::Request& request) {
  const std::string accept = request.get_header_value("Accept");
  std::string_view ranges = accept;
  while (!ranges.empty()) {
    const std::size_t comma = ranges.find(',');
    const std::optional<BodyMedia> media = bodyMedia(ranges.substr(0, comma));
    if (media && !media->ndjson) return media->flavour;
    if (comma == std::string_view::npos) break;
    ranges.remove_prefix(comma + 1);
  }
  const std::optional<BodyMedia> body = bodyMedia(request.get_header_value("Content-Type"));
  return body ? body->flavour : MediaFlavour::Plain;
}

std::string answerContentType(MediaFlavour flavour) {
  return flavour == MediaFlavour::Compatible
             ? "application/vnd.elasticsearch+json;compatible-with=8"
             : "application/json; charset=UTF-8";
}

}  // namespace seatrelay::sandbox

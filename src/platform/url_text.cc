// Cutting and masking addresses for messages, and the start-up check of an address.
#include "platform/url_text.h"

#include <algorithm>

namespace seatrelay::platform {
namespace {

// ASCII only, whatever the process's locale.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

bool isSchemeText(std::string_view text) {
  if (text.empty() || !isAsciiLetter(text.front())) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isAsciiAlnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

}  // namespace

URLPieces splitURL(std::string_view url) {
  URLPieces pieces;
  std::string_view afterScheme = url;
  if (const auto mark = url.find("://");
      mark != std::string_view::npos && isSchemeText(url.substr(0, mark))) {
    pieces.scheme = url.substr(0, mark);
    afterScheme = url.substr(mark + 3);
  }
  const auto authorityEnd = std::min(afterScheme.find_first_of("/?#\\"), afterScheme.size());
  std::string_view authority = afterScheme.substr(0, authorityEnd);
  pieces.rest = afterScheme.substr(authorityEnd);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    pieces.userinfo = authority.substr(0, at);
    pieces.hasUserinfo = true;
    authority.remove_prefix(at + 1);
  }
  pieces.hostPort = authority;
  return pieces;
}

std::string addressForMessage(std::string_view url) {
  const URLPieces pieces = splitURL(url);
  std::string address;
  if (!pieces.scheme.empty()) {
    address += pieces.scheme;
    address += "://";
  }
  address += pieces.hostPort;
  return address;
}

std::string urlForMessage(std::string_view url) {
  const URLPieces pieces = splitURL(url);
  if (!pieces.hasUserinfo) return std::string(url);
  std::string shown(url.substr(0, static_cast<std::size_t>(pieces.userinfo.data() - url.data())));
  if (const auto colon = pieces.userinfo.find(':'); colon != std::string_view::npos) {
    shown.append(pieces.userinfo.substr(0, colon)).append(":***");
  } else {
    shown.append("***");
  }
  shown.append("@").append(pieces.hostPort).append(pieces.rest);
  return shown;
}

std::optional<std::string> addressProblem(std::string_view url) {
  if (url.find_first_of("\r\n") != std::string_view::npos) return "it holds a line break";
  const bool control = std::any_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (control) return "it holds a control character";
  if (url.find(' ') != std::string_view::npos) return "it holds a blank";
  const URLPieces pieces = splitURL(url);
  if (!equalsIgnoringCase(pieces.scheme, "http") && !equalsIgnoringCase(pieces.scheme, "https")) {
    return "it does not start with http:// or https://";
  }
  if (pieces.hostPort.empty() || pieces.hostPort.front() == ':') return "it names no host";
  return std::nullopt;
}

}  // namespace seatrelay::platform

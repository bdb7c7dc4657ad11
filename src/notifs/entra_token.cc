// The identity platform's token request and the reading of its answer.
#include "notifs/entra_token.h"

#include <cstdlib>

#include "platform/encoding.h"
#include "platform/json.h"

namespace seatrelay::notifs {
namespace {

// Longest piece of the identity platform's own words that an error text quotes: its
// descriptions run on with trace and correlation ids.
constexpr std::size_t kMaxQuotedBytes = 300;

// `text` on one line (control bytes as blanks), cut to kMaxQuotedBytes without splitting a
// UTF-8 sequence.
std::string oneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  if (out.size() > kMaxQuotedBytes) {
    std::size_t cut = kMaxQuotedBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return out;
}

// "error: error_description" of a refusal, either alone when the other is missing; empty when
// the answer has neither.
std::string refusalOf(std::string_view body) {
  const platform::Expected<json::Value> answer = json::parse(body);
  if (!answer) return {};
  const json::Value* error = answer->find("error");
  const json::Value* description = answer->find("error_description");
  const std::string code = error != nullptr ? error->text() : std::string();
  const std::string words = description != nullptr ? description->text() : std::string();
  if (code.empty()) return oneLine(words);
  return oneLine(words.empty() ? code : code + ": " + words);
}

}  // namespace

std::string entraTokenURL(std::string_view tenantID) {
  return "https://login.microsoftonline.com/" + platform::escapePathSegment(tenantID) +
         "/oauth2/v2.0/token";
}

std::string flowScope(std::string_view audience) { return std::string(audience) + "/.default"; }

platform::HttpRequest entraTokenRequest(const EntraCredentials& credentials) {
  return {.method = "POST",
          .url = credentials.tokenURL,
          .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
          .body = platform::formEncode({{"grant_type", "client_credentials"},
                                        {"client_id", credentials.clientID},
                                        {"client_secret", credentials.clientSecret},
                                        {"scope", credentials.scope}}),
          .repeat = platform::Repeat::Safe,
          .purpose = "the Entra ID token request"};
}

EntraToken::EntraToken(EntraCredentials credentials, const platform::Clock& clock)
    : credentials_(std::move(credentials)), clock_(clock) {}

platform::Expected<std::string> EntraToken::authorization(platform::HttpClient& http) {
  const platform::Instant now = clock_.now();
  if (!token_.empty() && !expiry_.due(now)) return "Bearer " + token_;
  const platform::HttpRequest request = entraTokenRequest(credentials_);
  const std::string what =
      "the Entra ID token request to " + platform::addressForMessage(credentials_.tokenURL);
  const platform::Expected<platform::HttpResponse> answer = http.send(request);
  if (!answer) return platform::Error{what + " failed: " + answer.error()};
  if (answer->status != 200) {
    std::string line = what + " was answered with status " + std::to_string(answer->status);
    if (std::string why = refusalOf(answer->body); !why.empty()) line += " (" + why + ")";
    return platform::Error{line};
  }
  const platform::Expected<json::Value> body = json::parse(answer->body);
  const json::Value* token = body ? body->find("access_token") : nullptr;
  if (token == nullptr || token->asString() == nullptr || token->asString()->empty()) {
    return platform::Error{what + " was answered without an access_token"};
  }
  const json::Value* expiresIn = body->find("expires_in");
  std::int64_t lifetime = expiresIn != nullptr ? expiresIn->asInt().value_or(0) : 0;
  if (lifetime == 0 && expiresIn != nullptr && expiresIn->asString() != nullptr) {
    // The v1 endpoint wrote it as a string; a proxy may still.
    lifetime = std::atoll(expiresIn->asString()->c_str());
  }
  token_ = *token->asString();
  expiry_.grant(now, lifetime);
  return "Bearer " + token_;
}

}  // namespace seatrelay::notifs

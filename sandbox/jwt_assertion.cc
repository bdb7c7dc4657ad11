// JWT bearer assertion checks: strict base64url parts, JSON header and claims, RS256 through
// libcrypto, then the claims against the rules.
#include "jwt_assertion.h"

#include <vector>

#include "codec.h"
#include "platform/json.h"
#include "rsa_keys.h"

namespace seatrelay::sandbox {
namespace {

// The three "."-separated parts of a compact JWS, or nothing when there are not exactly three.
std::optional<std::vector<std::string_view>> splitParts(std::string_view token) {
  const std::size_t first = token.find('.');
  const std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::vector<std::string_view>{token.substr(0, first),
                                       token.substr(first + 1, second - first - 1),
                                       token.substr(second + 1)};
}

// The JSON object that `part` encodes, or nothing.
std::optional<json::Value> objectPart(std::string_view part) {
  const std::optional<std::string> text = base64urlDecode(part);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value || value->asObject() == nullptr) return std::nullopt;
  return std::move(value).value();
}

bool claimIs(const json::Value& claims, std::string_view name, const std::string& expected) {
  const json::Value* value = claims.find(name);
  return value != nullptr && value->asString() != nullptr && *value->asString() == expected;
}

}  // namespace

std::optional<AssertionProblem> checkAssertion(std::string_view assertion,
                                               const AssertionRules& rules,
                                               std::chrono::system_clock::time_point now) {
  const auto parts = splitParts(assertion);
  if (!parts) return AssertionProblem::Malformed;
  const std::optional<json::Value> header = objectPart((*parts)[0]);
  const std::optional<json::Value> claims = objectPart((*parts)[1]);
  const std::optional<std::string> signature = base64urlDecode((*parts)[2]);
  if (!header || !claims || !signature || signature->empty()) return AssertionProblem::Malformed;
  const json::Value* expiry = claims->find("exp");
  const std::optional<double> exp = expiry == nullptr ? std::nullopt : expiry->asDouble();
  if (!exp) return AssertionProblem::Malformed;

  if (!claimIs(*header, "alg", "RS256")) return AssertionProblem::Algorithm;
  if (!claimIs(*claims, "iss", rules.issuer)) return AssertionProblem::Issuer;
  const std::size_t signedLength = (*parts)[0].size() + 1 + (*parts)[1].size();
  if (!verifyRs256(rules.publicKeyPem, assertion.substr(0, signedLength), *signature)) {
    return AssertionProblem::Signature;
  }
  if (!claimIs(*claims, "aud", rules.audience)) return AssertionProblem::Audience;
  if (!claimIs(*claims, "sub", rules.subject)) return AssertionProblem::Subject;
  const double seconds =
      std::chrono::duration<double>(now.time_since_epoch()).count();  // NumericDate of now
  if (*exp <= seconds - static_cast<double>(rules.clockSkew.count())) {
    return AssertionProblem::Expired;
  }
  if (*exp > seconds + static_cast<double>((rules.maxLifetime + rules.clockSkew).count())) {
    return AssertionProblem::TooLong;
  }
  return std::nullopt;
}

}  // namespace seatrelay::sandbox

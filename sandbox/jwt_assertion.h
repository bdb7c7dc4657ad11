// The checks a token endpoint makes on a JWT bearer assertion (RFC 7523): a compact JWS signed
// with RS256 whose claims name the expected issuer, subject and audience and whose expiry is
// near. It says what is wrong; the service chooses the words of its refusal.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace seatrelay::sandbox {

// What an assertion must hold to be accepted.
struct AssertionRules {
  std::string publicKeyPem;             // RSA "BEGIN PUBLIC KEY"; empty: no signature verifies
  std::string issuer;                   // "iss"
  std::string subject;                  // "sub"
  std::string audience;                 // "aud", a string
  std::chrono::seconds maxLifetime{0};  // how far ahead of now "exp" may lie
  std::chrono::seconds clockSkew{0};    // leeway on both bounds of "exp"
};

enum class AssertionProblem {
  Malformed,  // not three unpadded base64url parts, header and claims not JSON objects, or
              // "exp" not a JSON number
  Algorithm,  // the header's "alg" is not "RS256"
  Issuer,     // "iss" is not the expected issuer
  Signature,  // the RS256 signature of "header.claims" does not verify under the key
  Audience,   // "aud" is not the expected audience
  Subject,    // "sub" is not the expected subject
  Expired,    // "exp" is not later than now, less the skew
  TooLong,    // "exp" lies more than maxLifetime, plus the skew, ahead of now
};

// The first problem of `assertion` under `rules` at time `now`, in the order above; nothing
// when it is accepted. The issuer is checked before the signature, as a server finds the key
// to verify with through the issuer.
std::optional<AssertionProblem> checkAssertion(std::string_view assertion,
                                               const AssertionRules& rules,
                                               std::chrono::system_clock::time_point now);

}  // namespace seatrelay::sandbox

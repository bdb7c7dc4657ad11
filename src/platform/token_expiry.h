// When an OAuth 2.0 access token is renewed. The token answers of Tech Data and of Microsoft
// Entra ID carry `expires_in`, the token's lifetime in seconds; a run that lasts longer than
// that lifetime must get a new token before the service refuses the old one. A token is renewed
// once it is within kTokenRenewalMargin of its expiry, before the next request that would carry
// it. An answer without `expires_in` gives a token renewed only when a service refuses it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace seatrelay::platform {

// How long before its expiry a token is renewed.
inline constexpr std::chrono::seconds kTokenRenewalMargin{60};

class TokenExpiry {
 public:
  // A token granted at `requested` (read before its request was sent, so that the expiry is
  // never later than the service's) for `expiresIn` seconds; 0 or less: the answer had no
  // `expires_in`, the token has no known expiry.
  void grant(const Instant& requested, std::int64_t expiresIn) {
    requested_ = requested;
    lifetime_ = expiresIn > 0 ? std::optional(std::chrono::seconds(expiresIn)) : std::nullopt;
  }

  // Whether the token must be renewed before a request sent at `now`: it has a known expiry
  // and is within kTokenRenewalMargin of it (or past it).
  bool due(const Instant& now) const {
    if (!requested_ || !lifetime_) return false;
    return elapsed(*requested_, now) + kTokenRenewalMargin >= *lifetime_;
  }

  // Whether the token has a known expiry.
  bool expires() const { return lifetime_.has_value(); }

 private:
  std::optional<Instant> requested_;
  std::optional<std::chrono::seconds> lifetime_;
};

}  // namespace seatrelay::platform

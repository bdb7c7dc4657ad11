// Further attempts after a transient failure, for the requests that are safe to repeat. A run
// of a large reseller makes tens of thousands of calls over hours; one 503 or one reset
// connection should not stop it. With no retries configured the layer is not there at all.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/http_client.h"

namespace seatrelay::platform {

// The most retries the HTTP_RETRIES setting may ask for.
inline constexpr int kMaxRetries = 10;
// Waits: 1 s, 2 s, 4 s ... at most 60 s, each moved by up to 20% either way; a Retry-After of
// the answer is followed instead, up to 120 s.
inline constexpr std::chrono::seconds kFirstRetryWait{1};
inline constexpr std::chrono::seconds kLongestRetryWait{60};
inline constexpr std::chrono::seconds kLongestRetryAfter{120};
inline constexpr double kRetryJitter = 0.2;

// Whether `request` may be sent again after `outcome`: a Safe request (or any GET) after a
// transient failure or a 408, 429, 502, 503 or 504 answer; an IfRefused one after 429 or 503
// only; a Never one never.
bool shouldRetry(const HttpRequest& request, const Expected<HttpResponse>& outcome);

// The wait before the next attempt after `failedAttempts` failed ones (1 for the first): the
// answer's Retry-After when it reads as seconds or an HTTP date (at most kLongestRetryAfter,
// counted from `now`), else the doubling wait with `jitter` (from -1 to 1) applied.
std::chrono::milliseconds retryWait(int failedAttempts, std::string_view retryAfter, double jitter,
                                    std::chrono::system_clock::time_point now);

// An HttpClient that sends through `inner` and tries again, up to `retries` more times, what
// shouldRetry() allows, after the wait of retryWait(). Every retry writes one warning line on
// the console: which call, the status or failure, the address cut to scheme and host, the
// attempt and the wait. When the attempts run out, the last outcome is returned as it is.
class RetryHttpClient final : public HttpClient {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;
  using Jitter = std::function<double()>;  // uniform in [-1, 1]

  RetryHttpClient(HttpClient& inner, int retries, const Clock& clock = systemClock(),
                  Sleep sleep = {}, Jitter jitter = {});

  Expected<HttpResponse> send(const HttpRequest& request) override;

 private:
  HttpClient& inner_;
  int retries_;
  const Clock& clock_;
  Sleep sleep_;
  Jitter jitter_;
};

}  // namespace seatrelay::platform

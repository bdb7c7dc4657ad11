// The retry rules and the waits between attempts. Retry-After dates are read by libcurl's own
// HTTP date parser, which takes every form HTTP allows.
#include "platform/retry_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "platform/log.h"
#include "platform/run_stop.h"

namespace seatrelay::platform {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

bool isGet(const HttpRequest& request) { return request.method == "GET"; }

// A Retry-After value as a wait from `now`; nullopt when it reads as neither form.
std::optional<milliseconds> retryAfterWait(std::string_view value,
                                           std::chrono::system_clock::time_point now) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    long long delay = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), delay);
    // A number too large for its type waits as long as allowed.
    if (ec == std::errc::result_out_of_range) return kLongestRetryAfter;
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return std::min<milliseconds>(seconds(std::min<long long>(delay, kLongestRetryAfter.count())),
                                  kLongestRetryAfter);
  }
  const std::string text(value);
  const time_t date = curl_getdate(text.c_str(), nullptr);
  if (date == -1) return std::nullopt;
  const auto wait = std::chrono::system_clock::from_time_t(date) - now;
  if (wait <= std::chrono::system_clock::duration::zero()) return milliseconds(0);
  return std::min(std::chrono::ceil<milliseconds>(wait), milliseconds(kLongestRetryAfter));
}

std::string waitText(milliseconds wait) {
  char buffer[32];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(wait.count()) / 1000.0,
                    std::chars_format::fixed, 1);
  return std::string(buffer, ec == std::errc() ? end : buffer) + " s";
}

double randomJitter() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(-1.0, 1.0)(generator);
}

}  // namespace

bool shouldRetry(const HttpRequest& request, const Expected<HttpResponse>& outcome) {
  const Repeat repeat = isGet(request) ? Repeat::Safe : request.repeat;
  if (repeat == Repeat::Never) return false;
  if (!outcome) return repeat == Repeat::Safe && outcome.failure().transient;
  const long status = outcome->status;
  if (status == 429 || status == 503) return true;
  return repeat == Repeat::Safe && (status == 408 || status == 502 || status == 504);
}

milliseconds retryWait(int failedAttempts, std::string_view retryAfter, double jitter,
                       std::chrono::system_clock::time_point now) {
  if (auto wait = retryAfterWait(retryAfter, now)) return *wait;
  const int doublings = std::clamp(failedAttempts - 1, 0, 16);
  const milliseconds base =
      std::min<milliseconds>(kFirstRetryWait * (1LL << doublings), kLongestRetryWait);
  const double factor = 1.0 + kRetryJitter * std::clamp(jitter, -1.0, 1.0);
  return milliseconds(std::llround(static_cast<double>(base.count()) * factor));
}

RetryHttpClient::RetryHttpClient(HttpClient& inner, int retries, const Clock& clock, Sleep sleep,
                                 Jitter jitter)
    : inner_(inner),
      retries_(retries),
      clock_(clock),
      sleep_(sleep ? std::move(sleep) : waitUnlessStopped),
      jitter_(jitter ? std::move(jitter) : randomJitter) {}

Expected<HttpResponse> RetryHttpClient::send(const HttpRequest& request) {
  Expected<HttpResponse> outcome = inner_.send(request);
  for (int attempt = 1; attempt <= retries_ && shouldRetry(request, outcome); ++attempt) {
    const milliseconds wait = retryWait(attempt, outcome ? outcome->retryAfter : std::string_view(),
                                        jitter_(), clock_.now().wall);
    const std::string what = outcome ? "status " + std::to_string(outcome->status) + " from " +
                                           addressForMessage(request.url)
                                     : "a failure (" + outcome.error() + ")";
    const std::string call = request.purpose.empty() ? "the " + request.method + " request"
                                                     : std::string(request.purpose);
    console().warn("Retrying " + call + " after " + what + ": attempt " +
                   std::to_string(attempt + 1) + " of " + std::to_string(retries_ + 1) + " in " +
                   waitText(wait));
    sleep_(wait);
    outcome = inner_.send(request);
  }
  return outcome;
}

}  // namespace seatrelay::platform

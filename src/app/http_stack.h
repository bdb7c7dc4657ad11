// The HTTP client every action of the program sends through, built from the settings in one
// place: libcurl with HTTP_TIMEOUT and MAX_ANSWER_MB, under the retry layer when HTTP_RETRIES
// asks for one.
#pragma once

#include <optional>

#include "config/settings.h"
#include "platform/http_client.h"
#include "platform/retry_http_client.h"

namespace seatrelay::app {

class HttpStack {
 public:
  explicit HttpStack(const config::Settings& s);
  HttpStack(const HttpStack&) = delete;
  HttpStack& operator=(const HttpStack&) = delete;

  // The client to send through; valid while the stack lives.
  platform::HttpClient& client();

 private:
  platform::CurlHttpClient curl_;
  std::optional<platform::RetryHttpClient> retrying_;
};

}  // namespace seatrelay::app

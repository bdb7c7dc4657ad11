// The program's HTTP client stack.
#include "app/http_stack.h"

namespace seatrelay::app {

HttpStack::HttpStack(const config::Settings& s)
    : curl_(s.httpTimeout, static_cast<std::size_t>(s.maxAnswerMB) * platform::kMebibyte) {
  if (s.httpRetries > 0) retrying_.emplace(curl_, s.httpRetries);
}

platform::HttpClient& HttpStack::client() {
  if (retrying_) return *retrying_;
  return curl_;
}

}  // namespace seatrelay::app

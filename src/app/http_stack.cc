// The program's HTTP client stack.
#include "app/http_stack.h"

namespace seatrelay::app {

HttpStack::HttpStack(const config::Settings& s, std::function<void(long)> onStatus)
    : curl_(s.httpTimeout, static_cast<std::size_t>(s.maxAnswerMB) * platform::kMebibyte) {
  platform::HttpClient* bottom = &curl_;
  if (onStatus) bottom = &watch_.emplace(curl_, std::move(onStatus));
  if (s.httpRetries > 0) retrying_.emplace(*bottom, s.httpRetries);
}

platform::HttpClient& HttpStack::client() {
  if (retrying_) return *retrying_;
  if (watch_) return *watch_;
  return curl_;
}

platform::Expected<platform::HttpResponse> HttpStack::StatusWatch::send(
    const platform::HttpRequest& request) {
  auto answer = inner_.send(request);
  if (answer) onStatus_(answer->status);
  return answer;
}

RequestPools::RequestPools(const config::Settings& s) {
  if (s.httpConcurrency <= 1) return;
  auto stacks = [&s](std::function<void(long)> onStatus) -> std::unique_ptr<platform::HttpClient> {
    return std::make_unique<HttpStack>(s, std::move(onStatus));
  };
  techdata_ = std::make_unique<platform::RequestPool>("Tech Data", s.httpConcurrency, stacks);
  // The run's own connection carries the sign-in and the licence query: one worker fewer.
  salesforce_ =
      std::make_unique<platform::RequestPool>("Salesforce", s.httpConcurrency - 1, stacks);
  index_ = std::make_unique<platform::RequestPool>("Elasticsearch", s.httpConcurrency, stacks);
}

}  // namespace seatrelay::app

// The HTTP client every action of the program sends through, built from the settings in one
// place: libcurl with HTTP_TIMEOUT and MAX_ANSWER_MB, under the retry layer when HTTP_RETRIES
// asks for one.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "config/settings.h"
#include "platform/http_client.h"
#include "platform/request_pool.h"
#include "platform/retry_http_client.h"

namespace seatrelay::app {

class HttpStack final : public platform::HttpClient {
 public:
  // `onStatus`, when given, sees the status of every answer libcurl receives, retried ones
  // included.
  explicit HttpStack(const config::Settings& s, std::function<void(long)> onStatus = {});
  HttpStack(const HttpStack&) = delete;
  HttpStack& operator=(const HttpStack&) = delete;

  // The client to send through; valid while the stack lives.
  platform::HttpClient& client();

  platform::Expected<platform::HttpResponse> send(const platform::HttpRequest& request) override {
    return client().send(request);
  }

 private:
  // Tells `onStatus` the status of each answer that passes.
  class StatusWatch final : public platform::HttpClient {
   public:
    StatusWatch(platform::HttpClient& inner, std::function<void(long)> onStatus)
        : inner_(inner), onStatus_(std::move(onStatus)) {}
    platform::Expected<platform::HttpResponse> send(const platform::HttpRequest& request) override;

   private:
    platform::HttpClient& inner_;
    std::function<void(long)> onStatus_;
  };

  platform::CurlHttpClient curl_;
  std::optional<StatusWatch> watch_;
  std::optional<platform::RetryHttpClient> retrying_;
};

// The request pools of a run with HTTP_CONCURRENCY above 1, one per service whose requests
// may go side by side, each worker with a stack of its own; none with 1.
class RequestPools {
 public:
  explicit RequestPools(const config::Settings& s);

  platform::RequestPool* techdata() { return techdata_.get(); }
  platform::RequestPool* salesforce() { return salesforce_.get(); }
  platform::RequestPool* index() { return index_.get(); }

 private:
  std::unique_ptr<platform::RequestPool> techdata_;
  std::unique_ptr<platform::RequestPool> salesforce_;
  std::unique_ptr<platform::RequestPool> index_;
};

}  // namespace seatrelay::app

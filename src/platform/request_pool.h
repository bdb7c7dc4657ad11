// Requests to one service kept in flight side by side. Against the real services each request
// waits a round trip of tens of milliseconds, and most of a run's requests (the pages of end
// customers that do not depend on each other, the document batches) need not wait for the one
// before. A pool owns a small fixed set of threads, each with its own HTTP client and so its
// own kept-alive connection: the service never sees more connections than the pool's limit.
// The pool only carries requests; what their answers mean stays with the caller's thread, which
// reads them in the order it chose.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"

namespace seatrelay::platform {

// The most requests HTTP_CONCURRENCY may keep in flight to one service.
inline constexpr int kMaxConcurrency = 16;

class RequestPool {
 public:
  // A worker's client. `onStatus` must see every answer the worker's transport receives,
  // before any retry layer acts on it: a 429 lowers the pool's limit.
  using ClientMaker =
      std::function<std::unique_ptr<HttpClient>(std::function<void(long)> onStatus)>;
  // Work carried out on a worker's thread with the worker's client.
  using Task = std::function<void(HttpClient&)>;

  // `service` names the service in the pool's lines ("Tech Data"); at most `limit` (1 to
  // kMaxConcurrency) requests are in flight at once.
  RequestPool(std::string service, int limit, ClientMaker makeClient);
  // Waits for the requests in flight to finish (they are completed, never cut off), drops the
  // ones not started, and ends the workers.
  ~RequestPool();
  RequestPool(const RequestPool&) = delete;
  RequestPool& operator=(const RequestPool&) = delete;

  // Sends `request` on a worker as soon as the limit allows; the future holds its outcome.
  std::future<Expected<HttpResponse>> submit(HttpRequest request);

  // Runs `task` on a worker as soon as the limit allows, in submission order with the rest.
  void run(Task task);

  // Waits until every request and task submitted so far has finished.
  void drain();

  // Drops the requests and tasks not started yet (their futures report a broken promise);
  // those in flight go on.
  void stopStarting();

  // The requests that may be in flight at once: the limit given, halved after each 429 (one
  // warning line), never below 1.
  int limit() const;

 private:
  struct Job {
    Task task;
    int generation = 0;  // the limit's generation when the job started
  };
  void work(HttpClient& client, int& jobGeneration);
  void answered(long status, int jobGeneration);

  std::string service_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> queue_;
  int limit_;
  int generation_ = 0;  // raised whenever the limit is lowered
  int running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace seatrelay::platform

// The pool's workers and its limit.
#include "platform/request_pool.h"

#include <algorithm>

#include "platform/log.h"

namespace seatrelay::platform {

RequestPool::RequestPool(std::string service, int limit, ClientMaker makeClient)
    : service_(std::move(service)), limit_(std::clamp(limit, 1, kMaxConcurrency)) {
  workers_.reserve(static_cast<std::size_t>(limit_));
  for (int i = 0; i < limit_; ++i) {
    workers_.emplace_back([this, makeClient] {
      int jobGeneration = 0;
      std::unique_ptr<HttpClient> client =
          makeClient([this, &jobGeneration](long status) { answered(status, jobGeneration); });
      work(*client, jobGeneration);
    });
  }
}

RequestPool::~RequestPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::future<Expected<HttpResponse>> RequestPool::submit(HttpRequest request) {
  auto promise = std::make_shared<std::promise<Expected<HttpResponse>>>();
  std::future<Expected<HttpResponse>> outcome = promise->get_future();
  run([promise, request = std::move(request)](HttpClient& client) {
    // A stop raised while sending (a signal, the run's deadline) reaches the thread that reads
    // the answer.
    try {
      promise->set_value(client.send(request));
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  return outcome;
}

void RequestPool::run(Task task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  changed_.notify_all();
}

void RequestPool::drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void RequestPool::stopStarting() {
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
  }
  changed_.notify_all();
}

int RequestPool::limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

void RequestPool::work(HttpClient& client, int& jobGeneration) {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || (!queue_.empty() && running_ < limit_); });
    if (stopping_) return;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    jobGeneration = generation_;
    lock.unlock();
    try {
      task(client);
    } catch (...) {
      // Tasks hand their failures over themselves; nothing may end a worker.
    }
    task = nullptr;
    lock.lock();
    --running_;
    changed_.notify_all();
  }
}

void RequestPool::answered(long status, int jobGeneration) {
  if (status != 429) return;
  int lowered = 0;
  {
    std::lock_guard lock(mutex_);
    // The requests already in flight when the limit was lowered were sent under the old
    // limit: their 429s say nothing new.
    if (jobGeneration != generation_ || limit_ == 1) return;
    limit_ = std::max(1, limit_ / 2);
    ++generation_;
    lowered = limit_;
  }
  console().warn(formatMessage(
      "%v answered 429 (too many requests): at most %v requests in flight to it for the rest of "
      "the run",
      service_, lowered));
}

}  // namespace seatrelay::platform

// Connection-level hooks that httplib 0.11.4 does not offer. Accepted connections are counted
// and numbered through the server's task queue (one task per accepted socket, served start to
// end on one worker thread), and a handler can drop its connection without an answer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include <httplib.h>

namespace seatrelay::sandbox {

// The task queue given to httplib::Server::new_task_queue: a thread pool that counts each
// accepted connection and tells the worker serving it the connection's number.
class CountingTaskQueue final : public httplib::TaskQueue {
 public:
  // `accepted` is incremented once per accepted connection; it outlives the queue.
  CountingTaskQueue(std::size_t threads, std::atomic<std::uint64_t>& accepted);

  void enqueue(std::function<void()> task) override;
  void shutdown() override;

 private:
  httplib::ThreadPool pool_;
  std::atomic<std::uint64_t>& accepted_;
};

// The number (1, 2, ... in accept order) of the connection that the calling thread is
// serving; 0 outside a connection task.
std::uint64_t currentConnection();

// Shuts down the socket that carries `request`, so that the client sees its connection close
// without an answer (whatever httplib then tries to write fails). False when no open socket
// of this process matches the request's local and remote ports.
bool dropConnection(const httplib::Request& request);

// Shuts down every connection accepted on local port `port` (not the listening socket), so
// that workers waiting on idle keep-alive connections finish at once. Returns how many.
std::size_t dropConnectionsOnPort(int port);

}  // namespace seatrelay::sandbox

// Real HTTP servers on 127.0.0.1 for tests of remote calls: cpp-httplib servers (plain or TLS)
// and a raw one-shot TCP server that keeps the request bytes exactly as they travelled. All
// bind to port 0 and run on their own threads until their owner goes.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace seatrelay {

// Longer than any time limit under test: a handler that waits this long for release() only
// answers when a client failed to give up.
inline constexpr std::chrono::seconds kLongerThanAnyLimit{30};

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    value != nullptr ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A listening TCP socket on 127.0.0.1 with a kernel-chosen port; -1 on failure.
inline int listenOnLoopback(int* port) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      listen(sock, 1) != 0) {
    if (sock >= 0) {
      close(sock);
    }
    return -1;
  }
  *port = ntohs(address.sin_port);
  return sock;
}

// A port on 127.0.0.1 that nothing listens on: bound by the kernel's choice, then closed.
inline int closedPort() {
  int port = 0;
  close(listenOnLoopback(&port));
  return port;
}

class TestHttpServers {
 public:
  TestHttpServers() = default;
  TestHttpServers(const TestHttpServers&) = delete;
  TestHttpServers& operator=(const TestHttpServers&) = delete;
  ~TestHttpServers() {
    release();
    for (auto& server : servers_) {
      server->stop();
    }
    for (int sock : rawSockets_) {
      shutdown(sock, SHUT_RDWR);  // wakes a waiting accept()
    }
    for (auto& thread : threads_) {
      thread.join();
    }
    for (int sock : rawSockets_) {
      close(sock);
    }
  }

  // Serves `server` (routes already set) on 127.0.0.1; returns "scheme://127.0.0.1:port".
  std::string serve(std::unique_ptr<httplib::Server> server, const std::string& scheme = "http") {
    server->set_tcp_nodelay(true);  // no Nagle delay between a response's header and body
    const int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
      return "http://127.0.0.1:0";
    }
    httplib::Server& running = *server;
    servers_.push_back(std::move(server));
    threads_.emplace_back([&running] { running.listen_after_bind(); });
    while (!running.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return scheme + "://127.0.0.1:" + std::to_string(port);
  }

  // Serves one connection: reads one request (header block and a Content-Length body), keeps
  // its bytes for rawRequest(), writes `answer` as it is and closes. Returns
  // "http://127.0.0.1:port".
  std::string serveRaw(std::string answer) {
    int port = 0;
    const int sock = listenOnLoopback(&port);
    if (sock < 0) {
      return "http://127.0.0.1:0";
    }
    rawSockets_.push_back(sock);
    threads_.emplace_back([this, sock, answer = std::move(answer)] {
      const int connection = accept(sock, nullptr, nullptr);
      if (connection < 0) {
        return;
      }
      std::string request = readRequest(connection);
      {
        std::lock_guard lock(mutex_);
        rawRequest_ = std::move(request);
      }
      if (!answer.empty()) {
        (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      }
      close(connection);
    });
    return "http://127.0.0.1:" + std::to_string(port);
  }

  // The bytes of the last request a raw server read.
  std::string rawRequest() {
    std::lock_guard lock(mutex_);
    return rawRequest_;
  }

  // For handlers that must hang: waits until release() (called at the latest on destruction).
  void waitForRelease() {
    std::unique_lock lock(mutex_);
    released_.wait_for(lock, kLongerThanAnyLimit, [this] { return isReleased_; });
  }
  // Waits until release() or for `limit`; true when released.
  bool waitForRelease(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return released_.wait_for(lock, limit, [this] { return isReleased_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    isReleased_ = true;
    released_.notify_all();
  }

 private:
  static std::string readRequest(int connection) {
    std::string request;
    char buffer[4096];
    size_t wanted = std::string::npos;  // total size, once the header block is complete
    while (request.size() < wanted) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) {
        break;
      }
      request.append(buffer, static_cast<size_t>(got));
      const auto headerEnd = request.find("\r\n\r\n");
      if (wanted == std::string::npos && headerEnd != std::string::npos) {
        wanted = headerEnd + 4 + contentLength(request.substr(0, headerEnd));
      }
    }
    return request;
  }

  static size_t contentLength(std::string header) {
    for (char& c : header) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const auto at = header.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(header.c_str() + at + 17, nullptr, 10);
  }

  std::vector<std::unique_ptr<httplib::Server>> servers_;
  std::vector<int> rawSockets_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool isReleased_ = false;
  std::string rawRequest_;
};

}  // namespace seatrelay

// Connection counting through the task queue, and dropping a connection by finding its socket
// among the process's descriptors (httplib does not hand the socket to handlers).
#include "connection.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace seatrelay::sandbox {
namespace {

thread_local std::uint64_t tCurrentConnection = 0;

// The port of an IPv4 or IPv6 socket address, or -1.
int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, &address, sizeof in);
    return ntohs(in.sin_port);
  }
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, &address, sizeof in6);
    return ntohs(in6.sin6_port);
  }
  return -1;
}

// Whether `fd` is a connected socket with these local and remote ports (-1: any remote port).
bool isConnectionSocket(int fd, int localPort, int remotePort) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t localLength = sizeof local;
  socklen_t peerLength = sizeof peer;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return false;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) return false;
  return portOf(local) == localPort && (remotePort < 0 || portOf(peer) == remotePort);
}

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Shuts down the process's connected sockets with these ports, at most `limit` of them.
std::size_t shutdownSockets(int localPort, int remotePort, std::size_t limit) {
  std::unique_ptr<DIR, DirCloser> dir(opendir("/proc/self/fd"));
  if (!dir) return 0;
  const int ownFd = dirfd(dir.get());
  std::size_t count = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    int fd = -1;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (ec != std::errc() || end != name.data() + name.size() || fd == ownFd) continue;
    if (isConnectionSocket(fd, localPort, remotePort) && ::shutdown(fd, SHUT_RDWR) == 0) {
      if (++count == limit) break;
    }
  }
  return count;
}

}  // namespace

CountingTaskQueue::CountingTaskQueue(std::size_t threads, std::atomic<std::uint64_t>& accepted)
    : pool_(threads), accepted_(accepted) {}

void CountingTaskQueue::enqueue(std::function<void()> task) {
  const std::uint64_t number = ++accepted_;
  pool_.enqueue([number, task = std::move(task)] {
    tCurrentConnection = number;
    task();
    tCurrentConnection = 0;
  });
}

void CountingTaskQueue::shutdown() { pool_.shutdown(); }

std::uint64_t currentConnection() { return tCurrentConnection; }

bool dropConnection(const httplib::Request& request) {
  return shutdownSockets(request.local_port, request.remote_port, 1) == 1;
}

std::size_t dropConnectionsOnPort(int port) { return shutdownSockets(port, -1, SIZE_MAX); }

}  // namespace seatrelay::sandbox

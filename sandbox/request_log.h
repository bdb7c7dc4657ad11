// The record of every request that reached the fake services, as received (method, raw target,
// headers, body), for tests that check what the program sent. Shared by the server's worker
// threads, so every accessor locks and the readers return copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <httplib.h>

#include "platform/json.h"

namespace seatrelay::sandbox {

struct LoggedRequest {
  std::uint64_t sequence = 0;    // 1, 2, ... in order of arrival
  std::uint64_t connection = 0;  // number of the connection that carried it (accept order)
  std::string method;
  std::string target;  // raw request target, query included, not decoded
  std::vector<std::pair<std::string, std::string>> headers;  // names as the client wrote them
  std::string body;
  std::string fault;  // name of the fault injected into the answer; empty when none
};

// The logged form of a request: everything but httplib's own pseudo-headers (REMOTE_ADDR...).
LoggedRequest describeRequest(const httplib::Request& request, std::uint64_t connection);

// JSON form: {"sequence":..,"connection":..,"method":..,"target":..,"headers":[[name,value],..],
// "body":..,"fault":..}.
json::Value toJson(const LoggedRequest& request);

class RequestLog {
 public:
  // Keeps the latest `maxEntries` requests (0: all of them); the counts cover every request.
  explicit RequestLog(std::size_t maxEntries = 0) : maxEntries_(maxEntries) {}

  // Appends `request`, numbering it; returns its sequence number.
  std::uint64_t record(LoggedRequest request);

  // The kept requests, oldest first.
  std::vector<LoggedRequest> entries() const;
  // Requests recorded since the start or the last clear().
  std::uint64_t requestCount() const;
  // Distinct connections that carried at least one recorded request.
  std::uint64_t connectionCount() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::size_t maxEntries_;
  std::deque<LoggedRequest> entries_;
  std::uint64_t count_ = 0;
  std::unordered_set<std::uint64_t> connections_;
};

}  // namespace seatrelay::sandbox

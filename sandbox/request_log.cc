// The thread-safe log of received requests and its JSON form.
#include "request_log.h"

#include <array>
#include <string_view>

namespace seatrelay::sandbox {
namespace {

// Headers that httplib adds to each request itself; they were not sent by the client.
bool isPseudoHeader(std::string_view name) {
  constexpr std::array<std::string_view, 4> kPseudo = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                       "LOCAL_PORT"};
  for (std::string_view pseudo : kPseudo) {
    if (name == pseudo) return true;
  }
  return false;
}

json::Value count(std::uint64_t n) { return json::Value(static_cast<std::int64_t>(n)); }

}  // namespace

LoggedRequest describeRequest(const httplib::Request& request, std::uint64_t connection) {
  LoggedRequest logged;
  logged.connection = connection;
  logged.method = request.method;
  logged.target = request.target;
  for (const auto& [name, value] : request.headers) {
    if (!isPseudoHeader(name)) logged.headers.emplace_back(name, value);
  }
  logged.body = request.body;
  return logged;
}

json::Value toJson(const LoggedRequest& request) {
  json::Array headers;
  for (const auto& [name, value] : request.headers) headers.push_back(json::Array{name, value});
  return json::Object{{"sequence", count(request.sequence)},
                      {"connection", count(request.connection)},
                      {"method", request.method},
                      {"target", request.target},
                      {"headers", std::move(headers)},
                      {"body", request.body},
                      {"fault", request.fault}};
}

std::uint64_t RequestLog::record(LoggedRequest request) {
  std::lock_guard lock(mutex_);
  request.sequence = ++count_;
  connections_.insert(request.connection);
  entries_.push_back(std::move(request));
  if (maxEntries_ != 0 && entries_.size() > maxEntries_) entries_.pop_front();
  return count_;
}

std::vector<LoggedRequest> RequestLog::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

std::uint64_t RequestLog::requestCount() const {
  std::lock_guard lock(mutex_);
  return count_;
}

std::uint64_t RequestLog::connectionCount() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void RequestLog::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  count_ = 0;
  connections_.clear();
}

}  // namespace seatrelay::sandbox

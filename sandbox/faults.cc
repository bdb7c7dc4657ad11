// Fault matching (with per-fault request counts), the scenario-file form of faults, and the
// answers each fault gives.
#include "faults.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "connection.h"
#include "scenario_fields.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kMalformedBody = "{not json";
constexpr int kDefaultErrorStatus = 500;
constexpr int kDefaultMalformedStatus = 200;
constexpr int kDefaultRedirectStatus = 302;
constexpr std::int64_t kMaxDelayMs = 3'600'000;
// An oversized body goes out in pieces of this size.
constexpr std::size_t kOversizePiece = 64 * 1024;
constexpr std::int64_t kMaxOversizeBytes = std::int64_t{1} << 40;

constexpr std::array<FaultAction, 11> kActions = {
    FaultAction::Status,   FaultAction::Malformed,  FaultAction::Cut,        FaultAction::Drop,
    FaultAction::Stall,    FaultAction::LostAnswer, FaultAction::CutChunked, FaultAction::Trickle,
    FaultAction::Oversize, FaultAction::Redirect,   FaultAction::Endless};

std::optional<FaultAction> actionFromName(std::string_view name) {
  for (FaultAction action : kActions) {
    if (actionName(action) == name) return action;
  }
  return std::nullopt;
}

// A Retry-After value as a header can carry it: visible ASCII and blanks.
bool headerValue(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

bool matches(const Fault& fault, std::string_view method, std::string_view path) {
  if (!fault.method.empty() && fault.method != method) return false;
  return fault.prefix ? path.substr(0, fault.path.size()) == fault.path : path == fault.path;
}

platform::Expected<Fault> parseFault(const json::Value& value, std::size_t index) {
  FieldReader fields(value, "faults[" + std::to_string(index) + "]");
  Fault fault;
  fields.text("method", fault.method);
  fields.text("path", fault.path);
  if (fields.member("path") == nullptr) fields.fail("path is required");
  std::string match = "exact";
  fields.text("match", match);
  if (match != "exact" && match != "prefix") fields.fail("match must be \"exact\" or \"prefix\"");
  fault.prefix = match == "prefix";
  std::int64_t nth = 0;
  fields.integer("nth", nth, 0, INT64_MAX);
  fault.nth = static_cast<std::uint64_t>(nth);
  if (fields.member("times") != nullptr) {
    std::int64_t times = 1;
    fields.integer("times", times, 1, INT64_MAX);
    fault.times = static_cast<std::uint64_t>(times);
    if (nth == 0) fields.fail("times needs nth above 0 (nth 0 fires on every request)");
  }
  std::string action;
  fields.text("action", action);
  if (auto parsed = actionFromName(action)) {
    fault.action = *parsed;
  } else {
    fields.fail(
        "action must be status, malformed, cut, drop, stall, lost-answer, cut-chunked, trickle, "
        "oversize, redirect or endless");
  }
  if (fields.member("status") != nullptr) {
    std::int64_t status = 0;
    fields.integer("status", status, 100, 599);
    fault.status = static_cast<int>(status);
  }
  if (const json::Value* body = fields.member("body")) {
    fault.body = body->asString() != nullptr ? *body->asString() : json::write(*body);
  }
  fields.text("contentType", fault.contentType);
  if (fields.member("retryAfter") != nullptr) {
    fields.text("retryAfter", fault.retryAfter);
    if (fault.action != FaultAction::Status) fields.fail("retryAfter is only for status answers");
    if (!headerValue(fault.retryAfter)) {
      fields.fail("retryAfter must be a non-empty header value (visible ASCII and blanks)");
    }
  }
  std::int64_t delay = 0;
  fields.integer("delayMs", delay, 0, kMaxDelayMs);
  fault.delay = std::chrono::milliseconds(delay);
  if ((fault.action == FaultAction::Stall || fault.action == FaultAction::Trickle) && delay == 0) {
    fields.fail(std::string(actionName(fault.action)) + " needs delayMs");
  }
  fields.text("location", fault.location);
  if (fault.action == FaultAction::Redirect && fault.location.empty()) {
    fields.fail("redirect needs location");
  }
  std::int64_t bytes = 0;
  fields.integer("bytes", bytes, 0, kMaxOversizeBytes);
  fault.bytes = static_cast<std::uint64_t>(bytes);
  fields.boolean("chunked", fault.chunked);
  if (fault.action == FaultAction::Oversize && bytes == 0) fields.fail("oversize needs bytes");
  if (auto error = fields.finish()) return platform::Error{*error};
  return fault;
}

}  // namespace

std::string_view actionName(FaultAction action) {
  switch (action) {
    case FaultAction::Status:
      return "status";
    case FaultAction::Malformed:
      return "malformed";
    case FaultAction::Cut:
      return "cut";
    case FaultAction::Drop:
      return "drop";
    case FaultAction::Stall:
      return "stall";
    case FaultAction::LostAnswer:
      return "lost-answer";
    case FaultAction::CutChunked:
      return "cut-chunked";
    case FaultAction::Trickle:
      return "trickle";
    case FaultAction::Oversize:
      return "oversize";
    case FaultAction::Redirect:
      return "redirect";
    case FaultAction::Endless:
      return "endless";
  }
  return "status";
}

platform::Expected<std::vector<Fault>> parseFaults(const json::Value& faults) {
  const json::Array* items = faults.asArray();
  if (items == nullptr) return platform::Error{"faults: must be a JSON array"};
  std::vector<Fault> parsed;
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto fault = parseFault((*items)[i], i);
    if (!fault) return platform::Error{fault.error()};
    parsed.push_back(std::move(fault).value());
  }
  return parsed;
}

void FaultSet::add(Fault fault) {
  std::lock_guard lock(mutex_);
  entries_.push_back({std::move(fault), 0});
}

void FaultSet::set(std::vector<Fault> faults) {
  std::lock_guard lock(mutex_);
  entries_.clear();
  for (Fault& fault : faults) entries_.push_back({std::move(fault), 0});
}

void FaultSet::clear() { set({}); }

std::optional<Fault> FaultSet::match(std::string_view method, std::string_view path) {
  std::lock_guard lock(mutex_);
  std::optional<Fault> fired;
  for (Entry& entry : entries_) {
    if (!matches(entry.fault, method, path)) continue;
    ++entry.seen;
    const Fault& f = entry.fault;
    const bool fires = f.nth == 0 || (entry.seen >= f.nth && entry.seen - f.nth < f.times);
    if (fires && !fired) fired = entry.fault;
  }
  return fired;
}

bool FaultSet::wait(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, delay, [this] { return interrupted_; });
}

void FaultSet::interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

void applyFault(const Fault& fault, const httplib::Request& request, httplib::Response& response,
                const std::function<void(httplib::Response&)>& serve, FaultSet& faults) {
  if (fault.delay.count() > 0 && fault.action != FaultAction::Trickle) faults.wait(fault.delay);
  switch (fault.action) {
    case FaultAction::Status:
      response.status = fault.status.value_or(kDefaultErrorStatus);
      response.set_content(fault.body, fault.contentType);
      if (!fault.retryAfter.empty()) response.set_header("Retry-After", fault.retryAfter);
      return;
    case FaultAction::Malformed:
      response.status = fault.status.value_or(kDefaultMalformedStatus);
      response.set_content(std::string(kMalformedBody), fault.contentType);
      return;
    case FaultAction::LostAnswer:
      // What a connection reset after the request went through looks like to the client:
      // the service's state has changed, and no answer arrives.
      serve(response);
      [[fallthrough]];
    case FaultAction::Drop:
      if (!dropConnection(request)) {
        response.status = kDefaultErrorStatus;
        response.set_content("sandbox: the connection to drop was not found", "text/plain");
      }
      return;
    case FaultAction::Stall:
      serve(response);
      return;
    case FaultAction::Cut: {
      serve(response);
      // Declares the whole body (at least one byte) but sends only its first half; the
      // provider then fails, and httplib closes the connection.
      auto full = std::make_shared<std::string>(std::move(response.body));
      const std::size_t sent = full->size() / 2;
      const std::size_t declared = std::max(full->size(), sent + 1);
      const std::string type = response.get_header_value("Content-Type");
      response.body.clear();
      response.headers.erase("Content-Type");
      response.set_content_provider(
          declared, type.empty() ? fault.contentType : type,
          [full, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < sent) sink.write(full->data() + offset, sent - offset);
            return false;
          });
      return;
    }
    case FaultAction::CutChunked: {
      serve(response);
      // The first half in one chunk, then the connection closes before the last chunk.
      auto full = std::make_shared<std::string>(std::move(response.body));
      const std::string type = response.get_header_value("Content-Type");
      response.body.clear();
      response.headers.erase("Content-Type");
      response.set_chunked_content_provider(type.empty() ? fault.contentType : type,
                                            [full](std::size_t offset, httplib::DataSink& sink) {
                                              if (offset == 0 && full->size() > 1)
                                                sink.write(full->data(), full->size() / 2);
                                              return false;
                                            });
      return;
    }
    case FaultAction::Trickle: {
      serve(response);
      auto full = std::make_shared<std::string>(std::move(response.body));
      const std::string type = response.get_header_value("Content-Type");
      response.body.clear();
      response.headers.erase("Content-Type");
      const std::chrono::milliseconds gap = fault.delay;
      response.set_content_provider(
          full->size(), type.empty() ? fault.contentType : type,
          [full, gap, &faults](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0 && !faults.wait(gap)) return false;
            return sink.write(full->data() + offset, 1);
          });
      return;
    }
    case FaultAction::Oversize: {
      response.status = fault.status.value_or(kDefaultMalformedStatus);
      const auto piece = std::make_shared<std::string>(kOversizePiece, ' ');
      const std::uint64_t total = fault.bytes;
      const auto write = [piece, total](std::size_t offset, httplib::DataSink& sink) {
        const std::size_t left = static_cast<std::size_t>(total - offset);
        return sink.write(piece->data(), std::min(left, piece->size()));
      };
      if (fault.chunked) {
        response.set_chunked_content_provider(
            fault.contentType, [write, total](std::size_t offset, httplib::DataSink& sink) {
              if (offset >= total) {
                sink.done();
                return true;
              }
              return write(offset, sink);
            });
      } else {
        response.set_content_provider(
            static_cast<std::size_t>(total), fault.contentType,
            [write](std::size_t offset, std::size_t, httplib::DataSink& sink) {
              return write(offset, sink);
            });
      }
      return;
    }
    case FaultAction::Redirect:
      response.status = fault.status.value_or(kDefaultRedirectStatus);
      response.set_header("Location", fault.location);
      return;
    case FaultAction::Endless: {
      response.status = fault.status.value_or(kDefaultMalformedStatus);
      std::string_view path = request.path;
      const std::string page(path.substr(path.rfind('/') + 1));
      std::string body = fault.body;
      constexpr std::string_view kPage = "{page}";
      for (auto at = body.find(kPage); at != std::string::npos; at = body.find(kPage, at)) {
        body.replace(at, kPage.size(), page);
        at += page.size();
      }
      response.set_content(body, fault.contentType);
      return;
    }
  }
}

}  // namespace seatrelay::sandbox

// Faults injected into the answers of the fake services, so that tests can see how the program
// meets an error status (with Retry-After if wanted), a body that is not JSON, a body cut
// short, a connection dropped without an answer, or a slow answer, once or several times in a
// row, so that retries meet them too; and the hostile answers a run must survive: a body
// trickled a byte at a time, a body of any size, a redirect, a listing without end. Set from
// the scenario file or from C++.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "platform/expected.h"
#include "platform/json.h"

namespace seatrelay::sandbox {

enum class FaultAction {
  Status,      // answer `status` with `body` instead of the service's answer
  Malformed,   // answer `status` (200 unless set) with the body "{not json"
  Cut,         // the service's answer, with its full Content-Length but half its body, then close
  Drop,        // close the connection without any answer
  Stall,       // wait `delay`, then the service's answer
  LostAnswer,  // the service carries the request out, then the connection closes unanswered
  CutChunked,  // the service's answer, chunked, its first half only, then close
  Trickle,     // the service's answer, its body sent one byte every `delay`
  Oversize,    // answer `status` (200 unless set) with a body of `bytes` bytes
  Redirect,    // answer `status` (302 unless set) with Location `location`
  Endless,     // answer `status` (200 unless set) with `body`, "{page}" replaced by the page
};

// The scenario-file name of an action: "status", "malformed", "cut", "drop", "stall",
// "lost-answer", "cut-chunked", "trickle", "oversize", "redirect", "endless".
std::string_view actionName(FaultAction action);

struct Fault {
  std::string method;     // the request method it applies to; empty: any method
  std::string path;       // raw request path (no query), compared byte for byte
  bool prefix = false;    // `path` is a prefix of the request path rather than all of it
  std::uint64_t nth = 0;  // only the n-th matching request (1 = the first); 0: every one
  // With nth = n > 0: the matching requests n to n + times - 1 (at least 1); unused with nth 0.
  std::uint64_t times = 1;
  FaultAction action = FaultAction::Status;
  // Status: default 500; Redirect: default 302; Malformed, Oversize, Endless: default 200.
  std::optional<int> status;
  // Status and Endless. For Endless, each "{page}" is replaced by the request path's last
  // segment (the page number of a Tech Data page), so that every page differs.
  std::string body;
  // Status only: the value of a Retry-After header ("2", an HTTP date); empty: no header.
  std::string retryAfter;
  std::string contentType = "application/json; charset=UTF-8";
  // Waited before any action; all that Stall does. Trickle: the wait between two bytes
  // instead.
  std::chrono::milliseconds delay{0};
  std::string location;     // Redirect only
  std::uint64_t bytes = 0;  // Oversize only: the body's size
  bool chunked = false;     // Oversize only: sent without a Content-Length
};

// Reads the "faults" array of a scenario file (format in sandbox/README.md).
platform::Expected<std::vector<Fault>> parseFaults(const json::Value& faults);

// The faults in force, with the count of requests each has matched. Thread-safe.
class FaultSet {
 public:
  void add(Fault fault);
  void set(std::vector<Fault> faults);
  void clear();

  // Counts the request against every fault that it matches and returns the first fault that
  // fires for it, if any.
  std::optional<Fault> match(std::string_view method, std::string_view path);

  // Waits `delay`, or less when interrupt() is called; false when interrupted.
  bool wait(std::chrono::milliseconds delay);
  // Ends every wait() at once, now and later (the server is stopping).
  void interrupt();

 private:
  struct Entry {
    Fault fault;
    std::uint64_t seen = 0;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ = false;
  std::vector<Entry> entries_;
};

// Answers `request` as `fault` says, after its delay. `serve` sets the service's own answer.
void applyFault(const Fault& fault, const httplib::Request& request, httplib::Response& response,
                const std::function<void(httplib::Response&)>& serve, FaultSet& faults);

}  // namespace seatrelay::sandbox

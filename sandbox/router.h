// Routing of the fake services on the raw request target. httplib decodes the path before its
// own routing, which would turn an id holding "%2F" into two segments; this router splits the
// raw path on "/" first and percent-decodes only the captured segments.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "platform/json.h"

namespace seatrelay::sandbox {

// The segments of a path after its leading "/"; "/a//b" gives "a", "", "b".
std::vector<std::string_view> splitPath(std::string_view path);

// The part of a raw request target before "?".
std::string_view rawPath(std::string_view target);

// One request as a route sees it.
struct Call {
  const httplib::Request& request;
  std::string_view path;              // raw path, as received
  std::vector<std::string> captures;  // the "*" segments of the pattern, percent-decoded
};

using RouteHandler = std::function<void(const Call&, httplib::Response&)>;

class Router {
 public:
  // Adds a route. `pattern` is a raw path such as "/techdata-subs/_doc/*", where each "*"
  // segment matches one non-empty or empty segment and captures it. A HEAD request is
  // routed like a GET.
  void add(std::string method, std::string_view pattern, RouteHandler handler);

  // Runs the first route whose method and pattern match `path` and returns true. A capture
  // that does not percent-decode is answered 400 here. False, with `response` untouched, when
  // no route matches.
  bool route(const httplib::Request& request, std::string_view path,
             httplib::Response& response) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    RouteHandler handler;
  };
  std::vector<Route> routes_;
};

// Sets a JSON answer: the status, "Content-Type: application/json; charset=UTF-8" and the
// compact form of `body`.
void answerJson(httplib::Response& response, int status, const json::Value& body);

// Sets an answer whose body is already JSON text.
void answerJsonText(httplib::Response& response, int status, std::string body);

// Sets a plain-text answer.
void answerText(httplib::Response& response, int status, std::string body);

}  // namespace seatrelay::sandbox

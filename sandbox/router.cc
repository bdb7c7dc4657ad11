// Raw-path routing for the fake services, and the helpers that set their answers.
#include "router.h"

#include <utility>

#include "codec.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kJsonType = "application/json; charset=UTF-8";

}  // namespace

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

std::string_view rawPath(std::string_view target) { return target.substr(0, target.find('?')); }

void Router::add(std::string method, std::string_view pattern, RouteHandler handler) {
  Route route{std::move(method), {}, std::move(handler)};
  for (std::string_view segment : splitPath(pattern)) route.segments.emplace_back(segment);
  routes_.push_back(std::move(route));
}

bool Router::route(const httplib::Request& request, std::string_view path,
                   httplib::Response& response) const {
  const std::string_view method =
      request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
  const std::vector<std::string_view> segments = splitPath(path);
  for (const Route& route : routes_) {
    if (route.method != method || route.segments.size() != segments.size()) continue;
    bool matches = true;
    for (std::size_t i = 0; i < segments.size() && matches; ++i) {
      matches = route.segments[i] == "*" || route.segments[i] == segments[i];
    }
    if (!matches) continue;
    Call call{request, path, {}};
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (route.segments[i] != "*") continue;
      auto decoded = percentDecode(segments[i]);
      if (!decoded) {
        answerJson(response, 400,
                   json::Object{{"error", "malformed percent-encoding in the request path"}});
        return true;
      }
      call.captures.push_back(std::move(*decoded));
    }
    route.handler(call, response);
    return true;
  }
  return false;
}

void answerJson(httplib::Response& response, int status, const json::Value& body) {
  answerJsonText(response, status, json::write(body));
}

void answerJsonText(httplib::Response& response, int status, std::string body) {
  response.status = status;
  response.body = std::move(body);
  response.set_header("Content-Type", std::string(kJsonType));
}

void answerText(httplib::Response& response, int status, std::string body) {
  response.status = status;
  response.body = std::move(body);
  response.set_header("Content-Type", "text/plain; charset=utf-8");
}

}  // namespace seatrelay::sandbox

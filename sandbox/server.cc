// The sandbox server: httplib set up with a counting task queue and catch-all handlers that
// hand each request to the raw-path routers, after logging it and looking up its fault.
#include "server.h"

#include <chrono>
#include <csignal>
#include <string_view>
#include <utility>

#include "connection.h"
#include "control_routes.h"
#include "tls_server.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr std::size_t kWorkerThreads = 64;
// Requests one kept-alive connection may carry: more than any run makes, so that a client
// that keeps its connection is seen to use exactly one.
constexpr std::size_t kKeepAliveRequests = 1000000;
constexpr std::chrono::seconds kStartLimit{10};
constexpr std::chrono::milliseconds kStartPoll{1};
constexpr std::string_view kControlPrefix = "/_sandbox/";
// Matches any decoded path, line breaks included: routing is done on the raw target.
constexpr const char* kAnyPath = "[\\s\\S]*";

void answerNoRoute(const httplib::Request& request, std::string_view path,
                   httplib::Response& response) {
  answerJson(
      response, 404,
      json::Object{
          {"error", "no such route in the sandbox"}, {"method", request.method}, {"path", path}});
}

}  // namespace

Sandbox::Sandbox(Scenario scenario, bool tls)
    : scenario_(std::move(scenario)),
      tls_(tls),
      log_(scenario_.requestLogLimit),
      techdata_(scenario_.techdata),
      search_(scenario_.search),
      teams_(scenario_.teams),
      salesforce_(scenario_.salesforce, [this] { return baseURL(); }),
      latencyMs_(scenario_.latency.count()) {
  faults_.set(scenario_.faults);
  techdata_.addRoutes(services_);
  search_.addRoutes(services_);
  teams_.addRoutes(services_);
  salesforce_.addRoutes(services_);
  addControlRoutes(control_, *this);
}

Sandbox::~Sandbox() { stop(); }

platform::Expected<std::unique_ptr<httplib::Server>> Sandbox::makeServer() {
  if (!tls_) return std::unique_ptr<httplib::Server>(std::make_unique<httplib::Server>());
  auto identity = makeSelfSignedCertificate();
  if (!identity) return platform::Error{"TLS certificate: " + identity.error()};
  certificatePem_ = identity->certificatePem;
  return makeTlsServer(*identity);
}

platform::Expected<int> Sandbox::start(int port) {
  if (started_) return platform::Error{"the sandbox was already started"};
  started_ = true;
  std::signal(SIGPIPE, SIG_IGN);
  auto server = makeServer();
  if (!server) return platform::Error{server.error()};
  server_ = std::move(server).value();
  server_->new_task_queue = [this] { return new CountingTaskQueue(kWorkerThreads, accepted_); };
  server_->set_keep_alive_max_count(kKeepAliveRequests);
  server_->set_tcp_nodelay(true);
  const auto handler = [this](const httplib::Request& q, httplib::Response& r) { handle(q, r); };
  server_->Get(kAnyPath, handler)
      .Post(kAnyPath, handler)
      .Put(kAnyPath, handler)
      .Patch(kAnyPath, handler)
      .Delete(kAnyPath, handler)
      .Options(kAnyPath, handler);
  // A request with neither Content-Length nor Transfer-Encoding has no body (RFC 9112, 6.3), as
  // `curl -X POST` sends one; httplib would wait for the connection to close. Answered here,
  // before httplib reads a body, with the empty body it has.
  server_->set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
    using Handled = httplib::Server::HandlerResponse;
    if (q.method == "GET" || q.method == "HEAD" || q.method == "OPTIONS" ||
        q.has_header("Content-Length") || q.has_header("Transfer-Encoding")) {
      return Handled::Unhandled;
    }
    handle(q, r);
    return Handled::Handled;
  });
  if (port == 0) {
    port_ = server_->bind_to_any_port(kHost);
  } else {
    port_ = server_->bind_to_port(kHost, port) ? port : -1;
  }
  if (port_ < 0) {
    return platform::Error{port == 0 ? std::string("cannot bind a port on 127.0.0.1")
                                     : "cannot bind port " + std::to_string(port) +
                                           " on 127.0.0.1 (in use?)"};
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs, so start() returns after that.
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > limit) {
      return platform::Error{"the sandbox server did not start"};
    }
    std::this_thread::sleep_for(kStartPoll);
  }
  return port_;
}

void Sandbox::stop() {
  if (!server_) return;
  faults_.interrupt();
  server_->stop();
  if (port_ > 0) dropConnectionsOnPort(port_);
  if (thread_.joinable()) thread_.join();
}

std::string Sandbox::baseURL() const {
  return std::string(tls_ ? "https://" : "http://") + kHost + ":" + std::to_string(port_);
}

std::size_t Sandbox::closeConnections() { return port_ > 0 ? dropConnectionsOnPort(port_) : 0; }

void Sandbox::reset() {
  log_.clear();
  search_.reset();
  teams_.clear();
  salesforce_.setRecords(scenario_.salesforce.records);
  salesforce_.setItemFaults(scenario_.salesforce.itemFaults);
}

void Sandbox::setLatency(std::chrono::milliseconds latency) { latencyMs_ = latency.count(); }

std::chrono::milliseconds Sandbox::latency() const {
  return std::chrono::milliseconds(latencyMs_.load());
}

void Sandbox::handle(const httplib::Request& request, httplib::Response& response) {
  const std::string_view path = rawPath(request.target);
  if (path.substr(0, kControlPrefix.size()) == kControlPrefix) {
    if (!control_.route(request, path, response)) answerNoRoute(request, path, response);
    return;
  }
  const std::optional<Fault> fault = faults_.match(request.method, path);
  LoggedRequest logged = describeRequest(request, currentConnection());
  if (fault) logged.fault = actionName(fault->action);
  log_.record(std::move(logged));
  if (const std::chrono::milliseconds wait = latency(); wait.count() > 0) faults_.wait(wait);
  const auto serve = [&](httplib::Response& r) {
    if (!services_.route(request, path, r)) answerNoRoute(request, path, r);
  };
  if (fault) {
    applyFault(*fault, request, response, serve, faults_);
  } else {
    serve(response);
  }
}

}  // namespace seatrelay::sandbox

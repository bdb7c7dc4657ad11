// The service sandbox: one local HTTP (or HTTPS) server on 127.0.0.1 and a free port that
// plays Tech Data, the search index and the Teams webhooks for integration tests, the demo and
// the benchmarks. Every request is logged and may meet an injected fault; the /_sandbox/
// routes let another process read the log, the stats and the stored documents.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "faults.h"
#include "platform/expected.h"
#include "request_log.h"
#include "router.h"
#include "salesforce_service.h"
#include "scenario.h"
#include "search_service.h"
#include "teams_service.h"
#include "techdata_service.h"

namespace seatrelay::sandbox {

class Sandbox {
 public:
  // `tls`: serve HTTPS with a fresh self-signed certificate for 127.0.0.1 and localhost.
  explicit Sandbox(Scenario scenario = {}, bool tls = false);
  // Stops the server if it runs.
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Binds 127.0.0.1 on `port` (0: a free port the system chooses) and serves on a thread of
  // its own; returns the port. A Sandbox starts once. Sets the process to ignore SIGPIPE (a
  // client may go away while an answer is written).
  platform::Expected<int> start(int port = 0);
  // Closes the listening socket and every open connection, ends stalled answers and joins the
  // server. Safe to call twice or before start().
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", without a trailing slash.
  std::string baseURL() const;
  // The PEM certificate the HTTPS server presents (empty without TLS), for a client to trust.
  const std::string& certificatePem() const { return certificatePem_; }

  // The requests received, /_sandbox/ ones excepted.
  RequestLog& requests() { return log_; }
  const RequestLog& requests() const { return log_; }
  // Every connection accepted, those of /_sandbox/ requests included.
  std::uint64_t connectionsAccepted() const { return accepted_.load(); }
  // The faults in force; set from the scenario at construction, changeable at any time.
  FaultSet& faults() { return faults_; }

  // The search index: its mapping, templates and _bulk item faults (search_service.h).
  SearchService& search() { return search_; }
  const SearchService& search() const { return search_; }
  const DocumentStore& documents() const { return search_.documents(); }
  std::vector<TeamsMessage> teamsMessages() const { return teams_.messages(); }
  TeamsService& teams() { return teams_; }
  SalesforceService& salesforce() { return salesforce_; }
  TechdataService& techdata() { return techdata_; }
  const Scenario& scenario() const { return scenario_; }

  // Closes every open connection but keeps serving, as a server does with idle kept-alive
  // connections; returns how many were closed.
  std::size_t closeConnections();

  // Forgets the logged requests, the search index (documents and mapping) and its templates
  // (but the scenario's), and the Teams messages, and puts back the scenario's Salesforce
  // records and item faults (their counts started again).
  void reset();

  // The time waited before answering each request to a service (not /_sandbox/), as a network
  // would add; set from the scenario's latencyMs, changeable at any time. Stopping the sandbox
  // ends the waits at once.
  void setLatency(std::chrono::milliseconds latency);
  std::chrono::milliseconds latency() const;

 private:
  platform::Expected<std::unique_ptr<httplib::Server>> makeServer();
  void handle(const httplib::Request& request, httplib::Response& response);

  Scenario scenario_;
  bool tls_;
  RequestLog log_;
  FaultSet faults_;
  TechdataService techdata_;
  SearchService search_;
  TeamsService teams_;
  SalesforceService salesforce_;
  Router services_;
  Router control_;
  std::atomic<std::uint64_t> accepted_{0};
  std::atomic<std::int64_t> latencyMs_{0};
  std::string certificatePem_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;
  bool started_ = false;
};

}  // namespace seatrelay::sandbox

// CurlHttpClient against real HTTP servers on 127.0.0.1: what arrives on the wire, statuses,
// redirects, connection reuse, bodies cut short, trickled or too large, time limits, a run's
// stop, and failure texts that never quote a path, a query, credentials or header values. TLS
// has its own file.
#include "platform/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/log.h"
#include "test_http_servers.h"

namespace seatrelay::platform {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::chrono::seconds kNoLimit{0};
constexpr std::chrono::seconds kShortLimit{1};

// What a server saw of the last request.
struct Received {
  std::string method;
  std::string body;
  httplib::Headers headers;  // names as they travelled
};

class HttpClientTest : public ::testing::Test {
 protected:
  // A server that records every request, answers 200 "ok" and keeps connections open.
  std::string serveRecorder() {
    auto server = std::make_unique<httplib::Server>();
    server->set_keep_alive_max_count(1000);
    auto record = [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      last_ = {request.method, request.body, request.headers};
      ports_.insert(request.remote_port);
      response.set_content("ok", "text/plain");
    };
    server->Get(".*", record).Post(".*", record).Put(".*", record).Patch(".*", record);
    server->Delete(".*", record);
    return servers_.serve(std::move(server));
  }
  Received last() {
    std::lock_guard lock(mutex_);
    return last_;
  }
  // Connections seen by the recorder, told apart by their client port.
  size_t connections() {
    std::lock_guard lock(mutex_);
    return ports_.size();
  }

  ScopedEnv noProxy_{"no_proxy", "127.0.0.1,localhost"};
  std::mutex mutex_;
  Received last_;
  std::set<int> ports_;
  TestHttpServers servers_;  // last: stopped before the state its handlers use
};

size_t countHeader(const httplib::Headers& headers, const std::string& name) {
  return headers.count(name);  // the map compares names case-insensitively
}

// The exact name a header travelled under, or "" when it did not travel.
std::string travelledName(const httplib::Headers& headers, const std::string& name) {
  auto found = headers.find(name);
  return found == headers.end() ? "" : found->first;
}

TEST_F(HttpClientTest, SendsMethodBodyAndHeadersExactly) {
  using Headers = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    HttpRequest request;
    std::string contentLength;  // "" when none may travel
  };
  const std::string binary("a\0b\xff\r\n", 6);
  const Case cases[] = {
      {"signed GET",
       {"GET", "/order/1",
        Headers{{"Content-Type", "application/json; charset=utf-8"},
                {"Authorization", "Bearer tok.en"},
                {"SOIN", "SOIN-42"},
                {"TimeStamp", "1700000000"},
                {"Signature", "dG9rOlNPSU46MTcw+/A="}},
        std::nullopt},
       ""},
      {"form POST with its own Content-Length",
       {"POST", "/as/token.oauth2",
        Headers{{"content-type", "application/x-www-form-urlencoded"}, {"Content-Length", "30"}},
        "client_id=a&client_secret=b%2B"},
       "30"},
      {"a wrong Content-Length gives way to the body's",
       {"PUT", "/doc/2", Headers{{"Content-Length", "3"}}, "{\"n\":12345}"},
       "11"},
      {"POST without Content-Type", {"POST", "/hook", {}, "{}"}, "2"},
      {"PUT with an empty body", {"PUT", "/doc/1", {}, ""}, "0"},
      {"PATCH with binary bytes", {"PATCH", "/x", {}, binary}, "6"},
      {"PUT of 2 MiB, where libcurl would ask for 100-continue",
       {"PUT", "/doc/3", {}, std::string(2 << 20, 'x')},
       "2097152"},
      {"DELETE", {"DELETE", "/x", {}, std::nullopt}, ""},
  };
  const std::string base = serveRecorder();
  CurlHttpClient client(kNoLimit);
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.request.url = base + c.request.url;
    auto response = client.send(c.request);
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "ok");

    const Received got = last();
    EXPECT_EQ(got.method, c.request.method);
    EXPECT_EQ(got.body, c.request.body.value_or(""));
    for (const auto& [name, value] : c.request.headers) {
      if (canonicalHeaderName(name) == "Content-Length") {
        continue;
      }
      EXPECT_EQ(travelledName(got.headers, name), canonicalHeaderName(name));
      EXPECT_EQ(countHeader(got.headers, name), 1u) << name;
      EXPECT_EQ(got.headers.find(name)->second, value);
    }
    EXPECT_EQ(countHeader(got.headers, "Content-Length"), c.contentLength.empty() ? 0u : 1u);
    if (!c.contentLength.empty()) {
      EXPECT_EQ(got.headers.find("Content-Length")->second, c.contentLength);
    }
    EXPECT_EQ(countHeader(got.headers, "Expect"), 0u);
    EXPECT_EQ(countHeader(got.headers, "User-Agent"), 0u);
    const bool typed =
        std::any_of(c.request.headers.begin(), c.request.headers.end(),
                    [](const auto& h) { return canonicalHeaderName(h.first) == "Content-Type"; });
    EXPECT_EQ(countHeader(got.headers, "Content-Type"), typed ? 1u : 0u) << "no default type";
  }
}

TEST_F(HttpClientTest, PutsOneLinePerHeaderOnTheWire) {
  const std::string base = servers_.serveRaw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  CurlHttpClient client(kNoLimit);
  auto response = client.send({"POST",
                               base + "/hook",
                               {{"x-trace", "first"},
                                {"X-TRACE", "second"},
                                {"X-Empty", ""},
                                {"Authorization", "Bearer "},
                                {"content-length", "2"}},
                               "{}"});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response->body, "ok");

  const std::string wire = servers_.rawRequest();
  EXPECT_THAT(wire, StartsWith("POST /hook HTTP/1.1\r\n"));
  EXPECT_THAT(wire, HasSubstr("\r\nX-Trace: second\r\n"));
  EXPECT_THAT(wire, Not(HasSubstr("first")));
  EXPECT_THAT(wire, HasSubstr("\r\nX-Empty:\r\n"));
  EXPECT_THAT(wire, HasSubstr("\r\nAuthorization: Bearer \r\n"));
  std::string lower = wire;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(lower.find("content-length:"), lower.rfind("content-length:"));
  EXPECT_THAT(wire, HasSubstr("\r\nContent-Length: 2\r\n"));
  for (const char* absent : {"expect:", "user-agent:", "content-type:"}) {
    EXPECT_THAT(lower, Not(HasSubstr(absent)));
  }
  EXPECT_THAT(wire, EndsWith("\r\n\r\n{}"));
}

TEST_F(HttpClientTest, ReturnsEveryStatusAsItIsButRedirectsWhichAreNotFollowed) {
  auto server = std::make_unique<httplib::Server>();
  server->Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    response.status = std::stoi(request.matches[1]);
    if (response.status == 302) {
      response.set_header("Location", "/status/200");
    }
    if (response.status == 307) {
      response.set_header("Location", "https://user:PASSWORD@elsewhere.example:8443/x?sig=SIG");
    }
    if (response.status != 204 && response.status != 304) {
      response.set_content("answer " + request.matches[1].str(), "text/plain");
    }
  });
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(kNoLimit);
  for (long status : {200, 201, 204, 299, 401, 404, 500}) {
    SCOPED_TRACE(status);
    auto response = client.send({"GET", base + "/status/" + std::to_string(status), {}, {}});
    ASSERT_TRUE(response.ok()) << response.error();
    EXPECT_EQ(response->status, status);
    const bool bodiless = status == 204;
    EXPECT_EQ(response->body, bodiless ? "" : "answer " + std::to_string(status));
  }
  const std::pair<long, std::string> redirects[] = {
      {302,
       "GET " + base + ": answered 302, a redirect to " + base + "; redirects are not followed"},
      {307, "GET " + base +
                ": answered 307, a redirect to https://elsewhere.example:8443; redirects are not "
                "followed"},
      {300, "GET " + base + ": answered 300 without a Location; redirects are not followed"},
      {304, "GET " + base + ": answered 304 without a Location; redirects are not followed"},
  };
  for (const auto& [status, text] : redirects) {
    SCOPED_TRACE(status);
    auto response = client.send({"GET", base + "/status/" + std::to_string(status), {}, {}});
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), text);
    EXPECT_EQ(response.failure().redirectStatus, status);
    EXPECT_FALSE(response.failure().transient);
  }
}

TEST_F(HttpClientTest, KeepsOneConnectionForAWholeRun) {
  constexpr int kRequests = 300;
  const std::string base = serveRecorder();
  CurlHttpClient client(kShortLimit);
  for (int i = 0; i < kRequests; ++i) {
    HttpRequest request{i % 2 == 0 ? "GET" : "PUT", base + "/doc/" + std::to_string(i), {}, {}};
    if (i % 2 == 1) {
      request.body = "{\"n\":" + std::to_string(i) + "}";
    }
    auto response = client.send(request);
    ASSERT_TRUE(response.ok()) << i << ": " << response.error();
    ASSERT_EQ(response->status, 200);
  }
  EXPECT_EQ(connections(), 1u);
}

TEST_F(HttpClientTest, ABodyCutShortIsATransientFailure) {
  auto server = std::make_unique<httplib::Server>();
  // Promises ten bytes, sends four, then drops the connection.
  server->Get("/short", [](const httplib::Request&, httplib::Response& response) {
    response.status = 202;
    response.set_content_provider(10, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("abcd", 4);
      return false;
    });
  });
  // One chunk, then the connection drops before the last chunk.
  server->Get("/chunks", [](const httplib::Request&, httplib::Response& response) {
    response.status = 500;
    response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      sink.write("first part", 10);
      return false;
    });
  });
  server->Get("/whole", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("whole", "text/plain");
  });
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(kShortLimit);

  for (const char* path : {"/short", "/chunks"}) {
    SCOPED_TRACE(path);
    auto response = client.send({"GET", base + path, {}, {}});
    ASSERT_FALSE(response.ok()) << "a part of an answer is no answer";
    EXPECT_THAT(response.error(), StartsWith("GET " + base + ": "));
    EXPECT_TRUE(response.failure().transient);
    // The client is still usable afterwards.
    auto next = client.send({"GET", base + "/whole", {}, {}});
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(next->body, "whole");
  }
}

TEST_F(HttpClientTest, NamesOnlySchemeAndHostWhenNoAnswerComes) {
  const struct {
    const char* name;
    std::function<std::string()> serve;
  } cases[] = {
      {"connection refused", [] { return "http://127.0.0.1:" + std::to_string(closedPort()); }},
      {"closed without an answer", [this] { return servers_.serveRaw(""); }},
      {"no status line", [this] { return servers_.serveRaw("hello\r\n\r\n"); }},
  };
  CurlHttpClient client(kShortLimit);
  for (const auto& c : cases) {
    for (bool withUserinfo : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withUserinfo ? " with userinfo" : ""));
      const std::string address = c.serve();
      const std::string host = address.substr(std::string("http://").size());
      const std::string url = (withUserinfo ? "http://user:PASSWORD@" + host : address) +
                              "/secret/path?sig=SIGNATURE#FRAGMENT";
      auto response = client.send(
          {"POST", url, {{"Authorization", "Bearer TOKEN"}, {"Signature", "SIGNATURE"}}, "{}"});
      ASSERT_FALSE(response.ok());
      EXPECT_THAT(response.error(), StartsWith("POST " + address + ": "));
      for (const char* secret : {"secret", "SIGNATURE", "FRAGMENT", "PASSWORD", "user", "TOKEN"}) {
        EXPECT_THAT(response.error(), Not(HasSubstr(secret)));
      }
    }
  }
}

TEST_F(HttpClientTest, GivesUpOnAStalledAnswer) {
  auto server = std::make_unique<httplib::Server>();
  // Nothing at all until released.
  server->Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
    servers_.waitForRelease();
    response.set_content("late", "text/plain");
  });
  // The status line and a first chunk, then nothing until released.
  server->Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("text/plain",
                                          [this](size_t offset, httplib::DataSink& sink) {
                                            if (offset == 0) {
                                              return sink.write("head", 4);
                                            }
                                            servers_.waitForRelease();
                                            sink.done();
                                            return true;
                                          });
  });
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(kShortLimit);

  auto silent = client.send({"GET", base + "/silent?sig=SIGNATURE", {}, {}});
  ASSERT_FALSE(silent.ok()) << "the server only answers once released";
  EXPECT_THAT(silent.error(), HasSubstr("GET " + base + ": "));
  EXPECT_THAT(silent.error(), Not(HasSubstr("SIGNATURE")));

  // A stall after the status line is a failure too: what arrived is only a part of the body.
  auto stalled = client.send({"GET", base + "/trickle", {}, {}});
  ASSERT_FALSE(stalled.ok());
  EXPECT_THAT(stalled.error(), HasSubstr("timed out"));
  EXPECT_TRUE(stalled.failure().transient);
}

// An answer that sends a byte now and then never stalls for the whole limit, so the stall
// check alone would wait for it forever: less than a byte a second over the limit is a
// failure too.
TEST_F(HttpClientTest, GivesUpOnAnAnswerTrickledSlowerThanAByteASecond) {
  constexpr auto kGap = std::chrono::milliseconds(1500);
  auto server = std::make_unique<httplib::Server>();
  server->Get("/trickle", [this, kGap](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(1000, "text/plain",
                                  [this, kGap](size_t, size_t, httplib::DataSink& sink) {
                                    if (servers_.waitForRelease(kGap)) return false;
                                    return sink.write("x", 1);
                                  });
  });
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(std::chrono::seconds(2));
  const auto start = std::chrono::steady_clock::now();
  auto answer = client.send({"GET", base + "/trickle", {}, {}});
  ASSERT_FALSE(answer.ok());
  EXPECT_THAT(answer.error(), HasSubstr("too slow"));
  EXPECT_TRUE(answer.failure().transient);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// A body over the limit is refused before it is held: at once when its Content-Length says so,
// when the limit is reached for one without a length; a body of the limit's size goes through.
TEST_F(HttpClientTest, RefusesAnAnswerOverTheSizeLimit) {
  constexpr std::size_t kLimit = kMebibyte;
  auto server = std::make_unique<httplib::Server>();
  const auto serveBytes = [](std::size_t total, bool chunked) {
    return [total, chunked](const httplib::Request&, httplib::Response& response) {
      const auto piece = std::make_shared<std::string>(64 * 1024, 'x');
      auto write = [piece, total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        return sink.write(piece->data(), std::min(total - offset, piece->size()));
      };
      if (chunked) {
        response.set_chunked_content_provider("text/plain", write);
      } else {
        response.set_content_provider(total, "text/plain",
                                      [write](size_t offset, size_t, httplib::DataSink& sink) {
                                        return write(offset, sink);
                                      });
      }
    };
  };
  server->Get("/declared", serveBytes(std::size_t{2} << 30, false));
  server->Get("/chunked", serveBytes(2 * kLimit, true));
  server->Get("/limit", serveBytes(kLimit, true));
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(kShortLimit, kLimit);
  for (const char* path : {"/declared", "/chunked"}) {
    SCOPED_TRACE(path);
    auto answer = client.send(
        {.method = "GET", .url = base + path + std::string("?sig=S"), .purpose = "a page"});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "GET " + base +
                                  ": the answer to a page is larger than MAX_ANSWER_MB (1 MB) and "
                                  "was not read");
    EXPECT_FALSE(answer.failure().transient);
  }
  auto whole = client.send({"GET", base + "/limit", {}, {}});
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->body.size(), kLimit);
}

class HttpClientStopTest : public HttpClientTest {
 protected:
  void TearDown() override { resetRunStop(); }
};

// Once a stop signal came, no request leaves: the next one raises the stop (exit status 143 for
// SIGTERM), once; a request in flight goes on for the grace, then is abandoned with the stop.
TEST_F(HttpClientStopTest, AStopSignalLetsNoRequestLeaveAndEndsOneInFlightAfterTheGrace) {
  auto server = std::make_unique<httplib::Server>();
  std::atomic<int> requests = 0;
  server->Get("/quick", [&requests](const httplib::Request&, httplib::Response& response) {
    ++requests;
    response.set_content("ok", "text/plain");
  });
  server->Get("/slow", [this, &requests](const httplib::Request&, httplib::Response& response) {
    ++requests;
    noteStopSignal(SIGTERM);  // the signal comes while the request is in flight
    servers_.waitForRelease(std::chrono::milliseconds(300));
    response.set_content("finished within the grace", "text/plain");
  });
  server->Get("/silent", [this, &requests](const httplib::Request&, httplib::Response& response) {
    ++requests;
    servers_.waitForRelease();
    response.set_content("late", "text/plain");
  });
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(kNoLimit);
  client.setSignalGrace(std::chrono::milliseconds(1500));

  auto finished = client.send({"GET", base + "/slow", {}, {}});
  ASSERT_TRUE(finished.ok()) << finished.error();
  EXPECT_EQ(finished->body, "finished within the grace");
  try {
    (void)client.send({"GET", base + "/quick", {}, {}});
    ADD_FAILURE() << "a request left after the signal";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.exitStatus, 143);
    EXPECT_EQ(stop.message, "Arrêt demandé par le signal SIGTERM");
  }
  EXPECT_EQ(requests, 1);
  auto notice = client.send({"GET", base + "/quick", {}, {}});
  EXPECT_TRUE(notice.ok()) << "after the stop, its notice still goes out";

  resetRunStop();
  const auto start = std::chrono::steady_clock::now();
  std::thread signal([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    noteStopSignal(SIGINT);
  });
  try {
    (void)client.send({"GET", base + "/silent", {}, {}});
    ADD_FAILURE() << "the request in flight was not abandoned";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.exitStatus, 130);
  }
  signal.join();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::seconds(4));
}

// The run's deadline ends a request in flight at once, and lets no other leave.
TEST_F(HttpClientStopTest, TheRunsDeadlineEndsARequestInFlight) {
  auto server = std::make_unique<httplib::Server>();
  server->Get("/silent", [this](const httplib::Request&, httplib::Response& response) {
    servers_.waitForRelease();
    response.set_content("late", "text/plain");
  });
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(kNoLimit);
  setRunDeadline(std::chrono::steady_clock::now(), std::chrono::seconds(1));
  const auto start = std::chrono::steady_clock::now();
  try {
    (void)client.send({"GET", base + "/silent", {}, {}});
    ADD_FAILURE() << "the request outlived the deadline";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.exitStatus, 1);
    EXPECT_THAT(stop.message, HasSubstr("RUN_TIMEOUT (1 s)"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// An upload moves bytes, so a check of average speed would see a stalled answer to a POST or a
// PUT only seconds after one to a GET; the limit must be the same for every method.
TEST_F(HttpClientTest, GivesUpOnAStalledAnswerToAnUploadWithinTheLimit) {
  auto server = std::make_unique<httplib::Server>();
  const auto silent = [this](const httplib::Request&, httplib::Response& response) {
    servers_.waitForRelease();
    response.set_content("late", "text/plain");
  };
  server->Post("/silent", silent).Put("/silent", silent);
  const std::string base = servers_.serve(std::move(server));
  CurlHttpClient client(kShortLimit);
  for (const char* method : {"POST", "PUT"}) {
    SCOPED_TRACE(method);
    const auto start = std::chrono::steady_clock::now();
    auto answer = client.send(
        {method, base + "/silent", {{"Content-Type", "text/plain"}}, std::string(64 * 1024, 'x')});
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(answer.ok());
    EXPECT_THAT(answer.error(), HasSubstr("timed out"));
    EXPECT_LT(waited, kShortLimit + std::chrono::seconds(2));
  }
}

TEST(HttpClientRequests, RefusesRequestsThatCannotBeBuiltWithoutQuotingThem) {
  struct Case {
    const char* name;
    HttpRequest request;
  };
  const Case cases[] = {
      {"blank in host", {"GET", "http://bad host/secret?sig=SIGNATURE", {}, {}}},
      {"open IPv6 bracket", {"GET", "http://[::1/secret?sig=SIGNATURE", {}, {}}},
      {"port out of range", {"GET", "http://127.0.0.1:99999/secret?sig=SIGNATURE", {}, {}}},
      {"no scheme", {"GET", "127.0.0.1/secret?sig=SIGNATURE", {}, {}}},
      {"unsupported scheme", {"GET", "ftp://127.0.0.1/secret?sig=SIGNATURE", {}, {}}},
      {"empty URL", {"GET", "", {}, {}}},
      {"line break in a header value",
       {"GET", "http://127.0.0.1/secret", {{"Signature", "SIGNATURE\r\nX-Evil: 1"}}, {}}},
      {"header name with a blank", {"GET", "http://127.0.0.1/secret", {{"X Bad", "v"}}, {}}},
      {"method with a blank", {"GE T", "http://127.0.0.1/secret?sig=SIGNATURE", {}, {}}},
  };
  CurlHttpClient client(kShortLimit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = client.send(c.request);
    ASSERT_FALSE(response.ok());
    EXPECT_THAT(response.error(), Not(HasSubstr("secret")));
    EXPECT_THAT(response.error(), Not(HasSubstr("SIGNATURE")));
  }
}

TEST(CanonicalHeaderName, UppersTheFirstLetterAndEachAfterAHyphen) {
  const std::pair<const char*, const char*> cases[] = {
      {"SOIN", "Soin"},
      {"TimeStamp", "Timestamp"},
      {"content-type", "Content-Type"},
      {"CONTENT-LENGTH", "Content-Length"},
      {"Authorization", "Authorization"},
      {"x-1st-try", "X-1st-Try"},
      {"-leading--double-", "-Leading--Double-"},
      {"", ""},
  };
  for (const auto& [name, canonical] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(canonicalHeaderName(name), canonical);
  }
}

}  // namespace
}  // namespace seatrelay::platform

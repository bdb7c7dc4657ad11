// The one HTTP(S) client that every remote call goes through. The system's code sees the small
// HttpClient interface; CurlHttpClient serves it with one libcurl easy handle kept for the whole
// run, so that the run's tens of thousands of sequential requests reuse one connection per host.
// Failure texts name the address by scheme and host only: paths, queries and header values
// carry ids, signatures and credentials.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/expected.h"
#include "platform/run_stop.h"
#include "platform/url_text.h"

namespace seatrelay::platform {

// Whether a request may be sent again, by libcurl or by the retry layer (retry_http_client.h).
enum class Repeat {
  // A write that would happen twice (a webhook post): sent once, whatever happens.
  Never,
  // A write the service did not carry out when it answers 429 or 503 (a record create): sent
  // again only after such an answer, never after a lost connection (its outcome is unknown).
  IfRefused,
  // The same effect however often it is sent (GETs, sign-ins, a document PUT, a PATCH of the
  // same fields): sent again after any transient failure, and libcurl may resend it on a fresh
  // connection when a kept-alive one dies before the answer.
  Safe,
};

inline constexpr std::size_t kMebibyte = 1024 * 1024;
// The largest answer body a client holds unless told otherwise (MAX_ANSWER_MB's default).
inline constexpr std::size_t kDefaultMaxAnswerBytes = 64 * kMebibyte;

struct HttpRequest {
  std::string method;  // "GET", "POST", "PUT", "PATCH", "DELETE" (any token but "HEAD")
  std::string url;     // absolute http:// or https:// URL
  // Sent with canonical names and values unchanged, one value per name.
  std::vector<std::pair<std::string, std::string>> headers{};
  std::optional<std::string> body{};  // absent: no body; present (even empty): sent with its length
  // Only Safe lets libcurl send the body again when a kept-alive connection dies after the
  // request went out; otherwise that is a transport failure. A request whose bytes never left
  // may still go out on a fresh connection, whatever this says.
  Repeat repeat = Repeat::Never;
  // What the request is for, as a warning line names it ("the document write"); empty: the
  // method.
  std::string_view purpose{};
  // One more answer header whose value the answer keeps in keptHeader (Salesforce's
  // Sforce-Limit-Info); null: none, and no request pays for the look-up.
  const char* keepHeader = nullptr;
};

struct HttpResponse {
  long status = 0;
  std::string body{};
  std::string retryAfter{};  // the answer's Retry-After header, empty when it has none
  std::string keptHeader{};  // the answer's header named by the request's keepHeader, or empty
};

// What the system's code calls for every remote request.
class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends `request` and returns the whole answer, whatever its status but a redirect's. When
  // the request cannot be built, no whole answer arrives (name resolution, connection, TLS, time
  // limit, a body that breaks off or is over the size limit) or the answer is a redirect (3xx,
  // not followed), returns an error text that starts with the method and the address cut to
  // scheme and host.
  virtual Expected<HttpResponse> send(const HttpRequest& request) = 0;
};

// HttpClient over libcurl. Make one per run and reuse it: its connection cache keeps one
// connection per host alive between requests (HTTP/2 over TLS where the server offers it,
// HTTP/1.1 otherwise).
//
// Behaviour where callers set nothing:
// - TLS peer and host verification always on, against the system's trust store; the
//   SSL_CERT_FILE and SSL_CERT_DIR environment variables, read when the client is made, replace
//   the default CA file and CA directory as they do for OpenSSL programs.
// - Proxies as libcurl does by default (http_proxy, https_proxy, no_proxy from the environment).
// - Redirects are not followed: a 3xx answer is a failure that names its status and where it
//   pointed (scheme and host).
// - An answer body over the client's size limit is not read: a failure naming the call and
//   the limit (MAX_ANSWER_MB).
// - A run's stop (platform/run_stop.h) is checked before every request: no request is sent
//   once a stop signal came or the run's deadline passed; one in flight is abandoned at the
//   deadline, or a grace after the signal.
// - No User-Agent header; libcurl's "Accept: */*"; no transfer compression requested.
// - Content-Length is always the length of the body that is sent; a caller's own
//   Content-Length header is dropped so that exactly one, correct value travels. No
//   "Expect: 100-continue" and no default Content-Type are added.
// Not safe for use from two threads at once.
class CurlHttpClient final : public HttpClient {
 public:
  // `timeout` bounds the connection set-up (TLS handshake included) and the wait for an answer
  // that makes no progress: a transfer that neither sends nor receives a byte for that long is
  // abandoned, whatever the method (checked about once a second), and so is one that moves
  // less than a byte a second over that long (an answer trickled a byte at a time). Both are
  // transient failures. 0 sets no limit of ours (libcurl still gives up connecting after its
  // own 300 s default). An answer body over `maxAnswerBytes` is refused before it is held.
  explicit CurlHttpClient(std::chrono::seconds timeout,
                          std::size_t maxAnswerBytes = kDefaultMaxAnswerBytes);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  Expected<HttpResponse> send(const HttpRequest& request) override;

  // How long a request in flight goes on after a stop signal (kSignalGrace unless set).
  void setSignalGrace(std::chrono::milliseconds grace) { signalGrace_ = grace; }

 private:
  struct Handle;  // the libcurl easy handle and its error buffer
  std::unique_ptr<Handle> handle_;
  std::chrono::seconds timeout_;
  std::size_t maxAnswerBytes_;
  std::chrono::milliseconds signalGrace_ = kSignalGrace;
  std::string caFile_;  // from SSL_CERT_FILE, empty: libcurl's default
  std::string caDir_;   // from SSL_CERT_DIR, empty: libcurl's default
};

// Whether an answer's status is a success: 200 to 299.
constexpr bool isSuccess(long status) { return status >= 200 && status <= 299; }

// The canonical form of a header name: the first letter and each letter after a '-' in upper
// case, every other letter in lower case ("SOIN" -> "Soin", "content-type" -> "Content-Type").
std::string canonicalHeaderName(std::string_view name);

}  // namespace seatrelay::platform

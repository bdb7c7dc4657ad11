// The libcurl side of HttpClient: one easy handle per client, reset between requests (which
// keeps its connection, TLS session and DNS caches), request checks before anything is sent,
// and failure texts that never carry more of the request than its method and scheme://host.
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "platform/run_stop.h"

namespace seatrelay::platform {
namespace {

// curl_global_init once per process, before the first handle; cleaned up at exit.
class CurlGlobal {
 public:
  CurlGlobal() : code_(curl_global_init(CURL_GLOBAL_DEFAULT)) {}
  ~CurlGlobal() {
    if (code_ == CURLE_OK) {
      curl_global_cleanup();
    }
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;
  bool ok() const { return code_ == CURLE_OK; }

 private:
  CURLcode code_;
};

bool curlGlobalReady() {
  static const CurlGlobal global;  // thread-safe initialisation
  return global.ok();
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct URLDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// ASCII only, whatever the process's locale.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// RFC 9110 token characters, for methods and header names.
bool isToken(std::string_view text) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  if (text.empty()) {
    return false;
  }
  for (char c : text) {
    if (!isAsciiAlnum(c) && kSymbols.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Where an answer's body goes, up to the client's limit: an answer whose Content-Length is over
// it is refused before its first byte is kept, one without a length when it reaches it.
struct BodySink {
  CURL* easy = nullptr;
  std::string* body = nullptr;
  std::size_t limit = 0;
  bool lengthChecked = false;
  bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* target) {
  auto* sink = static_cast<BodySink*>(target);
  const std::size_t bytes = size * count;
  if (!sink->lengthChecked) {
    sink->lengthChecked = true;
    curl_off_t declared = -1;
    if (curl_easy_getinfo(sink->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
        declared > 0 && static_cast<std::uint64_t>(declared) > sink->limit) {
      sink->tooLarge = true;
      return 0;
    }
  }
  if (bytes > sink->limit - sink->body->size()) {
    sink->tooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  try {
    sink->body->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return bytes;
}

// The attempts of one transfer. libcurl calls the pre-request callback each time it is about
// to send the request, and sends it again on a fresh connection when a kept-alive one breaks
// before any answer came back: a request that must not repeat is stopped at that second
// attempt, since the first may have been carried out.
struct Attempts {
  int count = 0;
  bool repeatable = false;
  bool refused = false;
};

int beforeRequest(void* state, char*, char*, int, int) {
  auto* attempts = static_cast<Attempts*>(state);
  if (++attempts->count > 1 && !attempts->repeatable) {
    attempts->refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Stall detection: a transfer that moves no byte either way for `limit` is abandoned.
// libcurl's own low-speed check averages over several seconds and counts the bytes of an
// upload, so a stalled answer to a POST would be seen seconds late; it stays as the floor
// that catches an answer trickled a byte at a time. A transfer is also abandoned at the run's
// deadline, and a stop signal's grace after the signal.
struct Progress {
  std::chrono::steady_clock::duration limit{};  // zero: no stall check
  std::chrono::steady_clock::duration signalGrace{};
  std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> signalSeen;
  curl_off_t received = 0;
  curl_off_t sent = 0;
  bool stalled = false;
  bool stopped = false;  // abandoned for a stop signal or the deadline
};

int onProgress(void* state, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* progress = static_cast<Progress*>(state);
  const auto now = std::chrono::steady_clock::now();
  switch (pendingStop(now)) {
    case StopCause::None:
      break;
    case StopCause::Deadline:
      progress->stopped = true;
      return 1;
    case StopCause::Signal:
      if (!progress->signalSeen) progress->signalSeen = now;
      if (now - *progress->signalSeen >= progress->signalGrace) {
        progress->stopped = true;
        return 1;
      }
      break;
  }
  if (received != progress->received || sent != progress->sent) {
    progress->received = received;
    progress->sent = sent;
    progress->lastMove = now;
    return 0;
  }
  if (progress->limit == std::chrono::steady_clock::duration::zero() ||
      now - progress->lastMove < progress->limit) {
    return 0;
  }
  progress->stalled = true;
  return 1;  // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

// True when `text` quotes a piece of the request that failure texts must not show.
bool quotesRequest(std::string_view text, const HttpRequest& request) {
  constexpr size_t kShortestQuotableValue = 4;
  const URLPieces url = splitURL(request.url);
  std::vector<std::string_view> secrets = {url.userinfo};
  if (url.rest.size() > 1) {
    secrets.push_back(url.rest);
  }
  const auto querySplit = std::min(url.rest.find_first_of("?#"), url.rest.size());
  if (querySplit > 1) {
    secrets.push_back(url.rest.substr(0, querySplit));
  }
  if (querySplit + 1 < url.rest.size()) {
    secrets.push_back(url.rest.substr(querySplit + 1));
  }
  if (const auto colon = url.userinfo.find(':'); colon != std::string_view::npos) {
    secrets.push_back(url.userinfo.substr(0, colon));
    secrets.push_back(url.userinfo.substr(colon + 1));
  }
  for (const auto& [name, value] : request.headers) {
    if (value.size() >= kShortestQuotableValue) {
      secrets.push_back(value);
    }
  }
  for (std::string_view secret : secrets) {
    if (!secret.empty() && text.find(secret) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

Error failure(const HttpRequest& request, std::string_view detail) {
  std::string message = request.method;
  message += ' ';
  message += addressForMessage(request.url);
  message += ": ";
  message += detail;
  return Error{std::move(message)};
}

Error transientFailure(const HttpRequest& request, std::string_view detail) {
  Error error = failure(request, detail);
  error.transient = true;
  return error;
}

// A 3xx answer. Redirects are not followed (a signed request or a credential would follow the
// answer to another host): the failure says where the answer pointed, by scheme and host.
Error redirectFailure(const HttpRequest& request, CURL* easy, long status) {
  char* location = nullptr;
  std::string detail = "answered " + std::to_string(status);
  if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
      location != nullptr) {
    detail += ", a redirect to " + addressForMessage(location);
  } else {
    detail += " without a Location";
  }
  detail += "; redirects are not followed";
  Error error = failure(request, detail);
  error.redirectStatus = status;
  return error;
}

// Whether a failed transfer may go through on another attempt: every failure to get an answer
// but a certificate that does not verify and a request libcurl cannot make.
bool isTransient(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_NOT_BUILT_IN:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return false;
    default:
      return true;
  }
}

// Checks what libcurl would otherwise send as given or guess at: the method, an absolute
// http(s) URL, and header lines that cannot be split. Returns the failure detail, or nothing.
std::optional<std::string> requestProblem(const HttpRequest& request) {
  if (!isToken(request.method)) {
    return "the method is not a valid token";
  }
  if (request.method == "HEAD") {
    return "HEAD requests are not supported";
  }

  std::unique_ptr<CURLU, URLDeleter> url(curl_url());
  if (!url) {
    return "out of memory";
  }
  if (const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0);
      code != CURLUE_OK) {
    return std::string("URL rejected: ") + curl_url_strerror(code);
  }
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return "the URL has no scheme";
  }
  const std::string_view schemeText = scheme;
  const bool supported = schemeText == "http" || schemeText == "https";
  curl_free(scheme);
  if (!supported) {
    return "the URL scheme is neither http nor https";
  }

  for (const auto& [name, value] : request.headers) {
    if (!isToken(name)) {
      return "a header name is not a valid token";
    }
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return "the value of header " + canonicalHeaderName(name) + " holds a line break or NUL";
    }
  }
  return std::nullopt;
}

// The header lines to send: canonical names, the last value given for a name, no caller
// Content-Length, and libcurl's own "Expect" and default Content-Type switched off.
Expected<HeaderList> headerLines(const HttpRequest& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& [name, value] : request.headers) {
    std::string canonical = canonicalHeaderName(name);
    if (canonical == "Content-Length") {
      continue;
    }
    auto same = std::find_if(headers.begin(), headers.end(),
                             [&](const auto& header) { return header.first == canonical; });
    if (same != headers.end()) {
      same->second = value;
    } else {
      headers.emplace_back(std::move(canonical), value);
    }
  }
  auto given = [&](std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first == name; });
  };

  std::vector<std::string> lines;
  lines.reserve(headers.size() + 2);
  for (const auto& [name, value] : headers) {
    // "Name;" is libcurl's way to send a header with an empty value ("Name:" removes it).
    std::string& line = lines.emplace_back(name);
    line += value.empty() ? ";" : ": ";
    line += value;
  }
  if (!given("Expect")) {
    lines.emplace_back("Expect:");
  }
  if (request.body && !given("Content-Type")) {
    lines.emplace_back("Content-Type:");
  }

  HeaderList list;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) {
      return failure(request, "out of memory");  // `list` is intact
    }
    (void)list.release();  // the same list, now reached through `longer`
    list.reset(longer);
  }
  return list;
}

}  // namespace

// The easy handle and what it keeps from one request to the next: options that never change
// are set once, a header list is built once for each set of headers in use, and a URL's scheme
// and host are checked once.
struct CurlHttpClient::Handle {
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  bool configured = false;
  Attempts attempts;
  Progress progress;
  BodySink sink;
  // The header lists built lately, the latest last: a run takes turns between a few services,
  // each with its own unchanging headers.
  struct BuiltHeaders {
    std::vector<std::pair<std::string, std::string>> given;
    bool hasBody = false;
    HeaderList list;
  };
  std::vector<BuiltHeaders> headerLists;
  std::vector<std::string> checkedOrigins;  // "scheme://authority" that passed curl's URL check
  std::size_t lastBodyBytes = 0;            // the last answer's size, to size the next one
};

namespace {

// The most origins remembered as checked; a run talks to four services.
constexpr std::size_t kCheckedOrigins = 8;
// The most header lists kept for reuse.
constexpr std::size_t kHeaderLists = 8;

// The "scheme://authority" a URL starts with, if what follows it is a path or query of visible
// ASCII only (a URL curl's parser takes as it is); empty otherwise.
std::string_view plainOrigin(std::string_view url) {
  const std::size_t mark = url.find("://");
  if (mark == std::string_view::npos) return {};
  const std::size_t end = url.find_first_of("/?#", mark + 3);
  if (end == std::string_view::npos) return {};
  for (std::size_t i = end; i < url.size(); ++i) {
    if (url[i] <= ' ' || url[i] > '~') return {};
  }
  return url.substr(0, end);
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::chrono::seconds timeout, std::size_t maxAnswerBytes)
    : handle_(std::make_unique<Handle>()), timeout_(timeout), maxAnswerBytes_(maxAnswerBytes) {
  if (curlGlobalReady()) {
    handle_->easy.reset(curl_easy_init());
  }
  if (const char* file = std::getenv("SSL_CERT_FILE")) {
    caFile_ = file;
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR")) {
    caDir_ = dir;
  }
}

CurlHttpClient::~CurlHttpClient() = default;

Expected<HttpResponse> CurlHttpClient::send(const HttpRequest& request) {
  stopIfAsked();  // no new request once the run is asked to stop
  Handle& h = *handle_;
  CURL* easy = h.easy.get();
  if (easy == nullptr) {
    return failure(request, "libcurl could not be initialised");
  }
  const std::string_view origin = plainOrigin(request.url);
  const bool checked =
      !origin.empty() && isToken(request.method) && request.method != "HEAD" &&
      std::find(h.checkedOrigins.begin(), h.checkedOrigins.end(), origin) != h.checkedOrigins.end();
  if (!checked) {
    if (auto problem = requestProblem(request)) {
      return failure(request, *problem);
    }
    if (!origin.empty() && h.checkedOrigins.size() < kCheckedOrigins) {
      h.checkedOrigins.emplace_back(origin);
    }
  } else {
    for (const auto& [name, value] : request.headers) {
      if (!isToken(name) ||
          value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        if (auto problem = requestProblem(request)) return failure(request, *problem);
      }
    }
  }
  const bool hasBody = request.body.has_value();
  auto built = std::find_if(h.headerLists.begin(), h.headerLists.end(), [&](const auto& b) {
    return b.hasBody == hasBody && b.given == request.headers;
  });
  if (built == h.headerLists.end()) {
    Expected<HeaderList> headers = headerLines(request);
    if (!headers) {
      return Error{headers.error()};
    }
    if (h.headerLists.size() == kHeaderLists) h.headerLists.erase(h.headerLists.begin());
    h.headerLists.push_back({request.headers, hasBody, std::move(*headers)});
  } else {
    std::rotate(built, built + 1, h.headerLists.end());  // the least used goes first
  }
  built = h.headerLists.end() - 1;
  curl_slist* const headerList = built->list.get();

  HttpResponse response;
  response.body.reserve(h.lastBodyBytes);
  h.attempts = Attempts{.repeatable = request.repeat == Repeat::Safe};
  h.progress = Progress{.limit = timeout_, .signalGrace = signalGrace_, .signalSeen = {}};
  h.sink = BodySink{.easy = easy, .body = &response.body, .limit = maxAnswerBytes_};
  h.errorBuffer[0] = '\0';
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) {
      code = curl_easy_setopt(easy, option, value);
    }
  };
  if (!h.configured) {
    set(CURLOPT_ERRORBUFFER, h.errorBuffer.data());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) {
      set(CURLOPT_CAINFO, caFile_.c_str());
    }
    if (!caDir_.empty()) {
      set(CURLOPT_CAPATH, caDir_.c_str());
    }
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    if (timeout_.count() > 0) {
      set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_.count()));
      // The floor under a trickled answer: less than a byte a second over the whole limit.
      set(CURLOPT_LOW_SPEED_LIMIT, 1L);
      set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeout_.count()));
    }
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &onProgress);
    set(CURLOPT_XFERINFODATA, static_cast<void*>(&h.progress));
    set(CURLOPT_PREREQFUNCTION, &beforeRequest);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&h.attempts));
    set(CURLOPT_WRITEFUNCTION, &appendBody);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&h.sink));
    h.configured = code == CURLE_OK;
  }
  set(CURLOPT_URL, request.url.c_str());
  if (hasBody) {
    // POST semantics with the method named by CUSTOMREQUEST and the length known up front. The
    // body is handed over whole, so that a small request leaves in one write with its headers.
    set(CURLOPT_POST, 1L);
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    set(CURLOPT_POSTFIELDS, request.body->data());
  } else {
    set(CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));  // no pointer to a past body
    set(CURLOPT_HTTPGET, 1L);
  }
  set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  set(CURLOPT_HTTPHEADER, headerList);
  if (code != CURLE_OK) {
    return failure(request, curl_easy_strerror(code));
  }

  const CURLcode result = curl_easy_perform(easy);
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status) != CURLE_OK) {
    response.status = 0;
  }
  if (h.progress.stopped) {
    stopIfAsked();
    return failure(request, "abandoned: the run is stopping");
  }
  if (result == CURLE_OK && (response.status < 300 || response.status > 399)) {
    h.lastBodyBytes = response.body.size();
    curl_header* retryAfter = nullptr;
    if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &retryAfter) == CURLHE_OK) {
      response.retryAfter = retryAfter->value;
    }
    curl_header* kept = nullptr;
    if (request.keepHeader != nullptr &&
        curl_easy_header(easy, request.keepHeader, 0, CURLH_HEADER, -1, &kept) == CURLHE_OK) {
      response.keptHeader = kept->value;
    }
    return response;
  }
  if (result == CURLE_OK) return redirectFailure(request, easy, response.status);

  // From here on no whole answer came: none at all, or one that broke off (a body shorter than
  // its Content-Length, a chunked body without its last chunk, a stall). A part of an answer is
  // no answer: the JSON reader would take it for a malformed one, and a safe request is worth
  // sending again.
  if (h.sink.tooLarge) {
    const std::string call = request.purpose.empty() ? "the " + request.method + " request"
                                                     : std::string(request.purpose);
    return failure(request, "the answer to " + call + " is larger than MAX_ANSWER_MB (" +
                                std::to_string(maxAnswerBytes_ / kMebibyte) +
                                " MB) and was not read");
  }
  if (h.attempts.refused) {
    return failure(request,
                   "the connection was lost after the request was sent and before any answer; "
                   "not sent again, so whether the service carried it out is unknown");
  }
  if (h.progress.stalled) {
    return transientFailure(request, "Operation timed out: nothing sent or received for " +
                                         std::to_string(timeout_.count()) + " s");
  }
  std::string_view detail = handle_->errorBuffer.data();
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) {
    detail.remove_suffix(1);
  }
  if (detail.empty() || quotesRequest(detail, request)) {
    detail = curl_easy_strerror(result);
  }
  return isTransient(result) ? transientFailure(request, detail) : failure(request, detail);
}

std::string canonicalHeaderName(std::string_view name) {
  std::string canonical(name);
  bool upper = true;
  for (char& c : canonical) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    upper = c == '-';
  }
  return canonical;
}

}  // namespace seatrelay::platform

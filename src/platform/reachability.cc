// libcurl's connect-only mode: it resolves, connects and, for https, completes the handshake,
// then stops before the request. Its own easy handle, so the run's client is left untouched.
#include "platform/reachability.h"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/http_client.h"

namespace seatrelay::platform {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

bool curlReady() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code == CURLE_OK;
}

}  // namespace

Expected<bool> connectWithoutRequest(std::string_view url, std::chrono::seconds timeout) {
  const std::string address = addressForMessage(url);
  const std::unique_ptr<CURL, EasyDeleter> easy(curlReady() ? curl_easy_init() : nullptr);
  if (!easy) return Error{address + ": libcurl could not be initialised"};
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  const std::string target(url);
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy.get(), option, value);
  };
  set(CURLOPT_ERRORBUFFER, errorBuffer.data());
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_URL, target.c_str());
  set(CURLOPT_CONNECT_ONLY, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* file = std::getenv("SSL_CERT_FILE")) set(CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR")) set(CURLOPT_CAPATH, dir);
  if (timeout.count() > 0) set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout.count()));
  if (code != CURLE_OK) return Error{address + ": " + curl_easy_strerror(code)};
  code = curl_easy_perform(easy.get());
  if (code != CURLE_OK) {
    const std::string detail =
        errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(code);
    return Error{address + ": " + detail};
  }
  return true;
}

}  // namespace seatrelay::platform

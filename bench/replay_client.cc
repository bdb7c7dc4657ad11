// The replay over libcurl. Headers go out as recorded but for Host, Content-Length and
// Transfer-Encoding, which belong to the new connection and body; the headers libcurl would
// add on its own (Accept, Expect, a form Content-Type) are suppressed unless the run sent them,
// so that the sandbox reads the same requests.
#include "replay_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "request_file.h"

namespace seatrelay::bench {
namespace {

constexpr std::string_view kReplayFlag = "--replay";
constexpr int kReplayArguments = 5;
constexpr long kNoAnswer = 0;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::size_t dropAnswer(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A handle set up once for its host: the connection stays open from one request to the next.
Easy makeHandle() {
  Easy easy(curl_easy_init());
  if (!easy) return easy;
  const bool ok = curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
                  curl_easy_setopt(easy.get(), CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
                  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &dropAnswer) == CURLE_OK;
  if (!ok) easy.reset();
  return easy;
}

// The request's headers as libcurl takes them; nullptr when the list cannot be built.
HeaderList headerList(const RecordedRequest& request) {
  bool accept = false;
  bool expect = false;
  bool contentType = false;
  curl_slist* list = nullptr;
  const auto add = [&list](const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) curl_slist_free_all(list);
    list = grown;
    return grown != nullptr;
  };
  for (const auto& [name, value] : request.headers) {
    if (sameName(name, "Host") || sameName(name, "Content-Length") ||
        sameName(name, "Transfer-Encoding")) {
      continue;
    }
    accept = accept || sameName(name, "Accept");
    expect = expect || sameName(name, "Expect");
    contentType = contentType || sameName(name, "Content-Type");
    // "Name;" is libcurl's form of a header sent with an empty value.
    if (!add(value.empty() ? name + ";" : name + ": " + value)) return HeaderList();
  }
  if (!accept && !add("Accept:")) return HeaderList();
  if (!expect && !add("Expect:")) return HeaderList();
  if (!contentType && !add("Content-Type:")) return HeaderList();
  return HeaderList(list);
}

std::string hostOf(const RecordedRequest& request) {
  for (const auto& [name, value] : request.headers) {
    if (sameName(name, "Host")) return value;
  }
  return {};
}

// Sends `request` on `easy`; the answer's status, or kNoAnswer.
long send(CURL* easy, const std::string& baseURL, const RecordedRequest& request) {
  const HeaderList headers = headerList(request);
  const std::string url = baseURL + request.target;
  if (!headers) return kNoAnswer;
  const bool get = request.method == "GET";
  bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  if (get) {
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr) == CURLE_OK;
  } else {
    ok = ok &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                          static_cast<curl_off_t>(request.body.size())) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
  }
  long status = kNoAnswer;
  if (ok && curl_easy_perform(easy) == CURLE_OK &&
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
    status = kNoAnswer;
  }
  return status;
}

}  // namespace

std::optional<int> replayMain(int argc, char** argv) {
  if (argc != kReplayArguments || argv[1] != kReplayFlag) return std::nullopt;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
  const std::string baseURL = argv[3];
  RequestFileReader reader(argv[2]);
  std::map<std::string, Easy> handles;  // by the host the run addressed
  std::vector<long> statuses;
  bool answered = true;
  RecordedRequest request;
  while (reader.next(request)) {
    Easy& easy = handles[hostOf(request)];
    if (!easy) easy = makeHandle();
    const long status = easy ? send(easy.get(), baseURL, request) : kNoAnswer;
    answered = answered && status != kNoAnswer;
    statuses.push_back(status);
  }
  handles.clear();
  curl_global_cleanup();
  std::ofstream out(argv[4], std::ios::trunc);
  for (const long status : statuses) out << status << '\n';
  const bool written = static_cast<bool>(out.flush());
  if (reader.failed()) std::fprintf(stderr, "run_bench --replay: cannot read %s\n", argv[2]);
  return answered && written && !reader.failed() ? 0 : 1;
}

}  // namespace seatrelay::bench

// The partner API's pages, read in the run's order and, with a request pool, asked for ahead of
// that order. The run says which pages it will read next (the end-customer pages once the first
// has given their number, the first subscription page of every end customer, a customer's
// further pages once its first has given their number); the reader keeps up to twice the pool's
// limit of them asked for, and hands each answer over when the run reads that page, so that
// every decision and every line comes in the order of a run that asks for one page at a time.
// Without a pool nothing is asked for ahead: each read is one request, as it always was.
#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/request_pool.h"
#include "techdata/client.h"
#include "techdata/token.h"

namespace seatrelay::techdata {

class PageReader {
 public:
  // Every argument must outlive the reader. `pool` null: no page is asked for ahead.
  PageReader(platform::HttpClient& http, const platform::Clock& clock, const TechdataTarget& target,
             TechdataToken& token, platform::RequestPool* pool);
  // Answers still in flight are left to the pool, which completes them; nobody reads them.
  ~PageReader() = default;
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // Pages `first` to `last` of `path` are the next the run reads, before any expected so far.
  void expectNext(const std::string& path, std::int64_t first, std::int64_t last);
  // Pages `first` to `last` of `path` are read after every page expected so far.
  void expectLater(const std::string& path, std::int64_t first, std::int64_t last);
  // No more pages of `path` are read: what was expected of it is dropped.
  void forget(const std::string& path);

  // The body of the 2xx answer to page `page` of `path` (a path of techdataRequestURL()). A 401
  // gets a new token and one more attempt, any other failure stops the run: as
  // requestTechdata() with the run's token does.
  std::string read(const std::string& path, std::int64_t page);

 private:
  struct Asked {
    platform::HttpRequest request;
    std::string token;  // the token it was signed with
    std::future<platform::Expected<platform::HttpResponse>> answer;
  };
  // Pages first..last of path, in reading order; `asked` holds the leading ones asked for.
  struct Range {
    std::string path;
    std::int64_t first = 1;
    std::int64_t last = 0;
    std::vector<Asked> asked{};  // a few at most: no deque's block per range
  };

  void askAhead();
  Asked ask(const std::string& path, std::int64_t page);
  std::string answerOf(const std::string& path, std::int64_t page, Asked asked);

  platform::HttpClient& http_;
  const platform::Clock& clock_;
  const TechdataTarget& target_;
  TechdataToken& token_;
  platform::RequestPool* pool_;
  std::deque<Range> expected_;
  std::size_t window_ = 0;  // the most pages asked for and not yet read
  std::size_t asked_ = 0;   // pages asked for and not yet read
};

}  // namespace seatrelay::techdata

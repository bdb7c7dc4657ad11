// Pages asked for ahead and read in order.
#include "techdata/page_reader.h"

#include <algorithm>

namespace seatrelay::techdata {

// Sends requests for announced pages before they are read, so that read() often has only to wait
// for an answer already under way. Announced ranges queue in expected_, and window_ caps asked_,
// the count of requests made ahead and not yet taken by read() or dropped by forget(). Announcing
// and reading both end in askAhead(), which fills free places from the front of the queue. Within
// a range, asked[i] belongs to page first + i, so the two must move together.
PageReader::PageReader(platform::HttpClient& http, const platform::Clock& clock,
                       const TechdataTarget& target, TechdataToken& token,
                       platform::RequestPool* pool)
    : http_(http), clock_(clock), target_(target), token_(token), pool_(pool) {
  // Twice the limit: the pool stays busy while the run works through the answers it has.
  if (pool_ != nullptr) window_ = 2 * static_cast<std::size_t>(pool_->limit());
}

void PageReader::expectNext(const std::string& path, std::int64_t first, std::int64_t last) {
  // An empty range is dropped here, such as 2 to 1 for a listing of one page; queued, it would
  // block the front.
  if (pool_ == nullptr || first > last) return;
  expected_.push_front(Range{path, first, last});
  askAhead();
}

void PageReader::expectLater(const std::string& path, std::int64_t first, std::int64_t last) {
  if (pool_ == nullptr || first > last) return;
  expected_.push_back(Range{path, first, last});
  askAhead();
}

void PageReader::forget(const std::string& path) {
  std::erase_if(expected_, [&](const Range& range) {
    if (range.path != path) return false;
    // Gives back the places of the dropped requests; otherwise the window would stay smaller for
    // the rest of the run.
    asked_ -= range.asked.size();
    return true;
  });
}

std::string PageReader::read(const std::string& path, std::int64_t page) {
  if (pool_ == nullptr) {
    return requestTechdata(http_, clock_, target_.apiURL, path, token_, target_.soin, "", page);
  }
  Asked asked;
  if (!expected_.empty() && expected_.front().path == path && expected_.front().first == page) {
    Range& front = expected_.front();
    // Happens when other ranges filled the window first. This request is taken at once, so asked_
    // does not count it.
    if (front.asked.empty()) {
      asked = ask(path, page);
    } else {
      asked = std::move(front.asked.front());
      front.asked.erase(front.asked.begin());
      --asked_;
    }
    if (front.first == front.last) {
      expected_.pop_front();
    } else {
      ++front.first;
    }
  } else {
    // A page the run did not announce (a listing that claims more pages than its first
    // said): asked for now, in its turn.
    asked = ask(path, page);
  }
  // Refills the window before answerOf() blocks, so the pool has work during the wait.
  askAhead();
  return answerOf(path, page, std::move(asked));
}

void PageReader::askAhead() {
  for (Range& range : expected_) {
    if (asked_ >= window_) return;
    // With first 2, last 5 and two pages asked for, 3 >= 2 holds and page 4 is next; with four, 3
    // >= 4 ends the loop.
    while (asked_ < window_ &&
           range.last - range.first >= static_cast<std::int64_t>(range.asked.size())) {
      range.asked.push_back(
          ask(range.path, range.first + static_cast<std::int64_t>(range.asked.size())));
      ++asked_;
    }
  }
}

PageReader::Asked PageReader::ask(const std::string& path, std::int64_t page) {
  Asked asked;
  // Kept with the request, since token_ may hold a newer token by the time the page is read.
  asked.token = token_.current();
  asked.request = pageRequest(clock_, target_.apiURL, path, asked.token, target_.soin, "", page);
  asked.answer = pool_->submit(asked.request);
  return asked;
}

std::string PageReader::answerOf(const std::string& path, std::int64_t page, Asked asked) {
  static const std::string kNoCustomer;
  const PageAddress address{target_.apiURL, path, target_.soin, kNoCustomer, page};
  return pageBodyAfter(http_, clock_, address, token_, std::move(asked.request), asked.token,
                       asked.answer.get());
}

}  // namespace seatrelay::techdata

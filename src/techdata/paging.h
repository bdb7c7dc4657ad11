// The end of a Tech Data listing. Each page's answer says how many pages there are
// ("totalPages") and the walk asks for the next one until it has them all, so an answer that
// claims pages without end (a totalPages of 2^63-1, a server that answers every page number
// with the same page) would keep a run asking forever. The guard stops the walk at an empty
// page while more are claimed, at a page that repeats the one before it, and past MAX_PAGES.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "techdata/records.h"

namespace seatrelay::techdata {

// The largest number of pages of one listing unless MAX_PAGES says otherwise.
inline constexpr std::int64_t kDefaultMaxPages = 100'000;

// What a page holds, as the guard compares pages: how many rows, and their keys in order, each
// followed by a NUL byte.
struct PageRows {
  std::size_t count = 0;
  std::string keys;
};

class PagingGuard {
 public:
  // `listing` names the listing in the stop lines ("end-customer pages").
  PagingGuard(std::string listing, std::int64_t maxPages);

  // Before page `page` (from 1) is asked for: a stop line when it is past `maxPages`.
  // `totalPages` is what the last answer claimed.
  std::optional<std::string> beforePage(std::int64_t page, std::int64_t totalPages) const;

  // After page `page` is read: its `rows` and its claim of `totalPages`. A stop line when the
  // page is empty while later pages are claimed, or holds the same rows as the page before it.
  std::optional<std::string> afterPage(std::int64_t page, std::int64_t totalPages, PageRows rows);

 private:
  std::string listing_;
  std::int64_t maxPages_;
  std::string previousKeys_;  // the rows of the page before
};

// The rows of an end-customer page (their ids) and of a subscription page (their keys).
PageRows pageRows(const TechEndCustomers& page);
PageRows pageRows(const TechDataSubscriptions& page);

}  // namespace seatrelay::techdata

// The end of a listing: the guard against answers that claim pages without end, page by page
// as the walk meets them.
#include "techdata/paging.h"

#include <gtest/gtest.h>

#include <vector>

namespace seatrelay::techdata {
namespace {

// One page as the walk meets it: the totalPages it claims and its rows' keys.
struct Page {
  std::int64_t totalPages;
  std::vector<std::string> keys;
};

PageRows rowsOf(const std::vector<std::string>& keys) {
  PageRows rows;
  for (const std::string& key : keys) {
    rows.keys.append(key).push_back('\0');
    ++rows.count;
  }
  return rows;
}

// Walks `pages` as the run does; returns the stop line, or "" when the walk ends by itself.
std::string walk(const std::vector<Page>& pages, std::int64_t maxPages) {
  PagingGuard guard("end-customer pages", maxPages);
  for (std::int64_t page = 1, totalPages = 1; page <= totalPages; ++page) {
    if (auto stop = guard.beforePage(page, totalPages)) return *stop;
    const Page& answer = pages[static_cast<std::size_t>(
        std::min<std::int64_t>(page, static_cast<std::int64_t>(pages.size())) -
        1)];  // the last page again past the end
    if (auto stop = guard.afterPage(page, answer.totalPages, rowsOf(answer.keys))) return *stop;
    totalPages = answer.totalPages;
  }
  return "";
}

TEST(PagingGuard, StopsAListingThatWouldNotEnd) {
  constexpr std::int64_t kHuge = INT64_MAX;
  struct Case {
    const char* name;
    std::vector<Page> pages;
    std::int64_t maxPages;
    std::string stop;
  };
  const Case cases[] = {
      {"one page", {{1, {"A", "B"}}}, 100, ""},
      {"three pages", {{3, {"A"}}, {3, {"B"}}, {3, {"C"}}}, 100, ""},
      {"an empty listing", {{0, {}}}, 100, ""},
      {"an empty last page", {{2, {"A"}}, {2, {}}}, 100, ""},
      {"exactly MAX_PAGES", {{2, {"A"}}, {2, {"B"}}}, 2, ""},
      {"the same rows in another order go on", {{2, {"A", "B"}}, {2, {"B", "A"}}}, 100, ""},
      {"an empty page while more are claimed",
       {{kHuge, {"A"}}, {kHuge, {}}},
       100,
       "Tech Data's end-customer pages: page 2 is empty while the answer claims "
       "9223372036854775807 pages; the run stops"},
      {"an empty first page claiming more",
       {{5, {}}},
       100,
       "Tech Data's end-customer pages: page 1 is empty while the answer claims 5 pages; the run "
       "stops"},
      {"every page number answered with the same page",
       {{1'000'000'000'000, {"A", "B"}}},
       100,
       "Tech Data's end-customer pages: page 2 repeats page 1; the run stops"},
      {"distinct pages past MAX_PAGES",
       {{kHuge, {"A"}}, {kHuge, {"B"}}, {kHuge, {"C"}}, {kHuge, {"D"}}},
       3,
       "Tech Data's end-customer pages: more than MAX_PAGES=3 pages (the answers claim "
       "9223372036854775807); the run stops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(walk(c.pages, c.maxPages), c.stop);
  }
}

}  // namespace
}  // namespace seatrelay::techdata

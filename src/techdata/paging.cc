// The stop lines of a listing that would not end.
#include "techdata/paging.h"

#include <utility>

namespace seatrelay::techdata {

// Two checks stand around each page request, and each returns a stop line, or nullopt to go on.
// pageRows() reduces a page to a count and one key string, which afterPage() compares with the
// string it kept from its last accepted page. One guard therefore serves one listing, with
// afterPage() called for its pages in order.
PagingGuard::PagingGuard(std::string listing, std::int64_t maxPages)
    : listing_(std::move(listing)), maxPages_(maxPages) {}

std::optional<std::string> PagingGuard::beforePage(std::int64_t page,
                                                   std::int64_t totalPages) const {
  if (page <= maxPages_) return std::nullopt;
  return "Tech Data's " + listing_ + ": more than MAX_PAGES=" + std::to_string(maxPages_) +
         " pages (the answers claim " + std::to_string(totalPages) + "); the run stops";
}

std::optional<std::string> PagingGuard::afterPage(std::int64_t page, std::int64_t totalPages,
                                                  PageRows rows) {
  // An empty page 1 with a claim of 0 or 1 pages passes: that is simply an empty listing.
  if (rows.count == 0 && page < totalPages) {
    return "Tech Data's " + listing_ + ": page " + std::to_string(page) +
           " is empty while the answer claims " + std::to_string(totalPages) +
           " pages; the run stops";
  }
  // Only neighbouring pages are compared, so pages alternating A, B, A pass here and end at
  // maxPages_.
  if (rows.count > 0 && page > 1 && rows.keys == previousKeys_) {
    return "Tech Data's " + listing_ + ": page " + std::to_string(page) + " repeats page " +
           std::to_string(page - 1) + "; the run stops";
  }
  previousKeys_ = std::move(rows.keys);
  return std::nullopt;
}

namespace {

void addKey(PageRows& rows, std::string_view key) {
  rows.keys.append(key);
  // The separator keeps the ids "ab", "c" apart from "a", "bc", which would otherwise join to the
  // same text.
  rows.keys.push_back('\0');
  ++rows.count;
}

}  // namespace

PageRows pageRows(const TechEndCustomers& page) {
  PageRows rows;
  for (const EndCustomersDetails& row : page.BodyText.EndCustomersDetails) {
    addKey(rows, row.EndCustomerID);
  }
  return rows;
}

PageRows pageRows(const TechDataSubscriptions& page) {
  PageRows rows;
  for (const auto& element : page.BodyText.Subscriptions) {
    // Rows are the entries inside the elements, so an element without entries adds nothing to the
    // count.
    for (const auto& entry : element) addKey(rows, entry.first);
  }
  return rows;
}

}  // namespace seatrelay::techdata

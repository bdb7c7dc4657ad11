// The ids of every document of the index, for the prune of documents whose subscription is
// gone. The scroll API lists them, ids only: it answers the same on every Elasticsearch since
// 5 and every OpenSearch, where a point in time does not (Elasticsearch 7.10 and later, and
// OpenSearch 2.4 and later with another API). The scroll is cleared at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/expected.h"
#include "platform/http_client.h"
#include "searchindex/document_store.h"

namespace seatrelay::searchindex {

// Documents listed per scroll page: the most a search may return by default.
inline constexpr std::size_t kListingPageSize = 10000;

// Calls `each` with the id of every document of the target's index, page by page
// (POST {url}/{index}/_search?scroll=1m, then POST {url}/_search/scroll), and clears the scroll
// (DELETE {url}/_search/scroll). An index that does not exist lists nothing. Returns how many
// ids were listed; an error naming the call and the status when a page failed (the ids before
// it were handed over).
platform::Expected<std::size_t> listDocumentIDs(platform::HttpClient& http,
                                                const IndexTarget& target,
                                                const std::function<void(std::string_view)>& each);

}  // namespace seatrelay::searchindex

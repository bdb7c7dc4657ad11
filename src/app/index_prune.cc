// The listing, the comparison with the keys the run carried, and the guard.
#include "app/index_prune.h"

#include "platform/log.h"
#include "searchindex/document_listing.h"

namespace seatrelay::app {

using platform::console;

std::optional<std::vector<std::string>> documentsToPrune(platform::HttpClient& http,
                                                         const searchindex::IndexTarget& index,
                                                         const salesforce::LicencePlanner& planner,
                                                         int maxPercent) {
  std::vector<std::string> stale;
  const platform::Expected<std::size_t> listed =
      searchindex::listDocumentIDs(http, index, [&](std::string_view id) {
        if (!planner.carried(id)) stale.emplace_back(id);
      });
  if (!listed) {
    console().error("Index prune skipped: " + listed.error());
    return std::nullopt;
  }
  // More than maxPercent percent, counted exactly: stale / listed > maxPercent / 100.
  if (stale.size() * 100 > *listed * static_cast<std::size_t>(maxPercent)) {
    console().warn(platform::formatMessage(
        "Index prune skipped: %v documents of the %v listed would be deleted, more than "
        "INDEX_PRUNE_MAX_PERCENT=%v percent; a partial read at Tech Data is more likely than so "
        "many cancellations",
        stale.size(), *listed, maxPercent));
    return std::vector<std::string>{};
  }
  return stale;
}

}  // namespace seatrelay::app

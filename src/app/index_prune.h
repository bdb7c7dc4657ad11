// INDEX_PRUNE: the documents of the search index whose subscription is gone. After a run that
// walked every page, the index's ids are listed, and those no subscription of the run carried
// are the documents to delete; unless they are too many of those listed, which means a partial
// read at the distributor rather than that many cancellations, and then none is deleted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "salesforce/licence_plan.h"
#include "searchindex/document_store.h"

namespace seatrelay::app {

// The ids of the documents of `index` that `planner` saw no subscription carry, in the order
// listed. Empty after one warning line (naming how many would go, how many were listed and the
// setting) when they are more than `maxPercent` percent of those listed; nullopt after one
// error line when the listing failed.
std::optional<std::vector<std::string>> documentsToPrune(platform::HttpClient& http,
                                                         const searchindex::IndexTarget& index,
                                                         const salesforce::LicencePlanner& planner,
                                                         int maxPercent);

}  // namespace seatrelay::app

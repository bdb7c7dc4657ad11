// What reconciliation costs: a bulk run of 50,000 subscriptions with CHANGES_FILE and
// INDEX_PRUNE=1 against the same run without them, on the state a first run left, with licence
// records whose subscription is gone and stale documents to prune. The listing and the deletes
// may add at most 2 % to the requests, and the peak memory stays within the bound of the
// licence list (16 MB + 250 B a record) plus 64 B per document listed.
#pragma once

#include <string>
#include <vector>

#include "bench_report.h"

namespace seatrelay::bench {

// Runs the reconciliation data set with `program`, prints the runs and checks, adds them to
// `summary`; true when every check passes.
bool runReconcileChecks(const std::string& program, std::vector<SummaryRow>& summary);

}  // namespace seatrelay::bench

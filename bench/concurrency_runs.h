// HTTP_CONCURRENCY against services that answer 50 ms late: bulk mode over 100,000
// subscriptions with 1 and with 8 requests in flight (wall time, state, connections, CPU,
// memory), the read phase of single mode (a dry run, which reads every page and writes
// nothing) with 1 and 8, and single mode's writes on a smaller set, which must leave the same
// state with 8 as with 1.
#pragma once

#include <string>
#include <vector>

#include "bench_report.h"

namespace seatrelay::bench {

// Runs the checks with `program`, prints them, adds the runs to `summary`; true when every
// check passes. Takes about 10 minutes, most of it the runs with 1.
bool runConcurrencyChecks(const std::string& program, std::vector<SummaryRow>& summary);

}  // namespace seatrelay::bench

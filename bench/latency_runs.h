// Single and bulk mode on the bench data set (50,000 subscriptions) with every answer of the
// sandbox delayed by 5 ms: a first run, a second over unchanged data and, for bulk mode, a
// third after 450 licence records were edited. Checks bulk mode's request and Salesforce call
// targets and that it leaves the same records and documents as single mode.
#pragma once

#include <string>
#include <vector>

#include "bench_report.h"

namespace seatrelay::bench {

// Runs both modes with `program`, prints each run and its checks, adds the runs to `summary`;
// true when every check passes. Takes about 20 minutes, most of it single mode's.
bool runLatencyChecks(const std::string& program, std::vector<SummaryRow>& summary);

}  // namespace seatrelay::bench

// The exact request counts of single mode: three data sets, every request of a run sorted by
// purpose and compared with what the data set demands, and the growth of the program's peak
// memory over the smallest run held to what the licence list alone explains.
#pragma once

#include <string>
#include <vector>

#include "bench_report.h"

namespace seatrelay::bench {

// Runs the three data sets with `program`, prints each check and a table, adds the runs to
// `summary`; true when every check passes.
bool runCountChecks(const std::string& program, std::vector<SummaryRow>& summary);

}  // namespace seatrelay::bench

// Peak resident memory of single-mode runs by the number of licence records Salesforce holds
// (10,000, 50,000 and 100,000, bound 16 MiB + 250 B a record), and its independence from the
// number of subscriptions and from the page size.
#pragma once

#include <string>
#include <vector>

#include "bench_report.h"

namespace seatrelay::bench {

// Runs the memory data sets with `program`, prints the peaks and checks, adds the runs to
// `summary`; true when every check passes.
bool runMemoryChecks(const std::string& program, std::vector<SummaryRow>& summary);

}  // namespace seatrelay::bench

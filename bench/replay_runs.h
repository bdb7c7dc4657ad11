// How lean the program is per request: each mode's run on the bench data set (50,000
// subscriptions, no latency) against the replay client sending exactly the same requests
// (replay_client.h). The program's CPU time and wall time may exceed the replay's by 15% and
// 5% at most.
#pragma once

#include <string>
#include <vector>

#include "bench_report.h"

namespace seatrelay::bench {

// Runs and replays both modes with `program`, prints the measures, ratios and checks, adds the
// runs to `summary`; true when every check passes.
bool runReplayChecks(const std::string& program, std::vector<SummaryRow>& summary);

}  // namespace seatrelay::bench

// What run_bench judges and prints: a check is a measured value against an exact expectation
// or an upper bound, each printed PASS or FAIL on its line; every part adds rows to one
// summary table printed at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "child_run.h"

namespace seatrelay::bench {

struct Check {
  std::string name;
  double expected = 0;  // the exact value, or the bound when `atMost`
  double measured = 0;
  bool atMost = false;
  bool pass() const { return atMost ? measured <= expected : measured == expected; }
};

// A count that must be exactly `expected`.
Check exact(std::string name, std::int64_t expected, std::int64_t measured);
// A value that must not exceed `bound`.
Check atMost(std::string name, double bound, double measured);

// Prints each check on its line: PASS or FAIL, the name, the expectation, the value.
void printChecks(const std::vector<Check>& checks);
bool allPass(const std::vector<Check>& checks);

// One run of the program (or of the replay client) in the summary table.
struct SummaryRow {
  std::string part;
  std::string run;
  std::int64_t subscriptions = 0;
  std::int64_t requests = 0;
  std::int64_t salesforceCalls = 0;
  ChildResult child;  // its output is not kept
  bool pass = true;   // the checks of the run
};

SummaryRow summaryRow(std::string part, std::string run, std::int64_t subscriptions,
                      std::int64_t requests, std::int64_t salesforceCalls, const ChildResult& child,
                      bool pass);

void printSummary(const std::vector<SummaryRow>& rows);

// A section's title, underlined, after a blank line.
void printSection(const std::string& title);

}  // namespace seatrelay::bench

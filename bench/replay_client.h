// The replay client: the least a program can do to send a run's requests. It reads the
// request sequence a run sent (request_file.h) and sends it again, in order, to a fresh
// sandbox: one kept-alive libcurl easy handle per host the run addressed, each answer read and
// dropped, nothing decided. What the real program spends beyond what its replay spends is the
// program's own work per request.
#pragma once

#include <optional>

namespace seatrelay::bench {

// The replay mode of run_bench, to be called first thing in main() (the launcher re-executes
// run_bench with these arguments so that the replay is measured as the program is): when the
// arguments are "--replay REQUEST_FILE BASE_URL STATUS_FILE", sends every request of
// REQUEST_FILE to BASE_URL ("http://127.0.0.1:PORT") in place of the host it named, writes the
// status of each answer to STATUS_FILE (one a line, 0 for a request that got no answer) and
// returns 0 when every request was answered, 1 otherwise. Returns nothing for other arguments.
std::optional<int> replayMain(int argc, char** argv);

}  // namespace seatrelay::bench

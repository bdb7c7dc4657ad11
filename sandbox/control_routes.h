// The sandbox's own routes under /_sandbox/, for tests that run the sandbox as another
// process: the request log, the counts, the stored documents and Teams messages, a plain-text
// summary (for readers without a JSON tool), a reset, and the replacement of the faults in force.
#pragma once

#include "router.h"

namespace seatrelay::sandbox {

class Sandbox;

// GET /_sandbox/requests, /_sandbox/stats, /_sandbox/documents, /_sandbox/messages,
// /_sandbox/salesforce-records, /_sandbox/summary[?since=N] (text/plain, see summary.h);
// POST /_sandbox/reset; PUT /_sandbox/faults (body: a JSON array of faults).
void addControlRoutes(Router& router, Sandbox& sandbox);

}  // namespace seatrelay::sandbox

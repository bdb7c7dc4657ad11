// The settings that keep a run finite whatever the services answer: RUN_TIMEOUT (the whole
// run), MAX_PAGES (the pages of one Tech Data listing) and MAX_ANSWER_MB (one answer's body).
// Start-up reads them with its own way of refusing a setting.
#pragma once

#include "app/service_settings.h"
#include "config/settings.h"

namespace seatrelay::app {

// Reads RUN_TIMEOUT (seconds, 0 to a week), MAX_PAGES (1 to 10,000,000) and MAX_ANSWER_MB (1 to
// 4096) into `s`; an empty or unset variable keeps the default, a malformed one is refused.
void readLimitSettings(config::Settings& s, RejectSetting reject);

}  // namespace seatrelay::app

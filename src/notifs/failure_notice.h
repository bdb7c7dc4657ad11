// The word a stopped run sends. A run that stops on a fatal line posts no summary, and nobody
// hears of it unless they read the log; with TEAMS_NOTIFY_FAILURE=1 the run posts one short
// notice to the same webhook before it exits: the program, that the run stopped, why, and the
// counts so far.
#pragma once

#include <string>
#include <string_view>

#include "notifs/report.h"
#include "notifs/teams.h"
#include "platform/http_client.h"

namespace seatrelay::notifs {

// The most code points of the fatal line a notice quotes: a fatal line can hold a whole answer
// body, and Teams refuses messages over 28 KB.
inline constexpr std::size_t kMaxCauseCodePoints = 2000;

// The fatal line as the notice quotes it: without its trailing line breaks, and cut after
// kMaxCauseCodePoints code points (never inside a UTF-8 sequence) and followed by "…" when
// longer.
std::string noticeCause(std::string_view fatalLine);

// "Arrêt de la tâche " + AppName.
std::string failureTitle(const Report& report);

// The connector text: the fatal line's text (HTML-escaped), then the four counts and the two
// dates of the report, in the summary's layout.
std::string failureText(const Report& report, std::string_view fatalLine);

// The notice's facts for a Workflows card: the cause, the counts, the dates.
std::vector<Fact> failureFacts(const Report& report, std::string_view fatalLine);

// Posts the notice to `target` when it asks for notices and a webhook is configured (not off,
// not the placeholder), with the target's bearer token when it has one; `report` carries the
// counts so far and the stop's time as EndDate. Sent once, never repeated. Its own failure (no
// token, no answer, or an answer the webhook kind does not count as accepted) writes one
// standard-error line and nothing else; it never stops the run.
void postFailureNotice(platform::HttpClient& http, const TeamsTarget& target, const Report& report,
                       std::string_view fatalLine);

}  // namespace seatrelay::notifs

// The search index: every subscription is written as one document of the target's index
// ("techdata-subs"), under its key, with the target's authorization (basic authentication or an
// API key). Any failed write stops the run.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "techdata/records.h"

namespace seatrelay::searchindex {

// The index every subscription document goes to.
inline constexpr std::string_view kIndexName = "techdata-subs";

// Where documents go and how the index knows the program. The run builds it once from the
// settings; the writers take it as it is.
struct IndexTarget {
  std::string url;                // the server's base address, used unchanged
  std::string index{kIndexName};  // the index written to
  std::string authorization{};    // the whole Authorization header value
  std::string appName{};          // the application, as the configuration-error stop names it
  // How many times _bulk items refused with 429 are sent again (HTTP_RETRIES); 0: never.
  int itemResends = 0;
};

// Standard base64 of "user:pass", the credentials of HTTP basic authentication.
std::string basicAuth(std::string_view user, std::string_view pass);

// PUTs the JSON document `Body` to `URL` with the extra header HeaderKey: HeaderValue and
// returns the body of a 2xx answer. Any other outcome stops the run: no answer with its failure
// line, another status with stopOnFailedWrite() for `target`.
std::string putRestMethod(platform::HttpClient& http, const IndexTarget& target,
                          const std::string& URL, const std::string& HeaderKey,
                          const std::string& HeaderValue, std::string Body);

// The cause of a refused write, for the line before the configuration-error stop, the run
// record and the failure notice: the server, the index, the status, what the index said, and
// the setting or privilege to look at.
std::string refusedWriteCause(const IndexTarget& target, long status, std::string_view answer);

// The stop of a document write the index refused: two error lines (the address and the status,
// then what the index answered), the cause, and the configuration-error stop.
[[noreturn]] void stopOnFailedWrite(const IndexTarget& target, const std::string& URL, long status,
                                    std::string_view answer);

// The document address of a subscription key: the target's URL + "/" + index + "/_doc/" + the
// key as one path segment, so the document id is exactly the key.
std::string documentURL(const IndexTarget& target, std::string_view key);

// Writes one subscription document to `target`.
void writeSubscriptionDocument(platform::HttpClient& http, const IndexTarget& target,
                               std::string_view key, const techdata::Subscription& subscription);

}  // namespace seatrelay::searchindex

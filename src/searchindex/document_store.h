// The search index: every subscription is written as one document of the index
// "techdata-subs", under its key, with basic authentication. Any failed write stops the run.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "techdata/records.h"

namespace seatrelay::searchindex {

// The index every subscription document goes to.
inline constexpr std::string_view kIndexName = "techdata-subs";

// Standard base64 of "user:pass", the credentials of HTTP basic authentication.
std::string basicAuth(std::string_view user, std::string_view pass);

// PUTs the JSON document `Body` to `URL` with the extra header HeaderKey: HeaderValue and
// returns the body of a 2xx answer. Any other outcome stops the run.
std::string putRestMethod(platform::HttpClient& http, const std::string& URL,
                          const std::string& HeaderKey, const std::string& HeaderValue,
                          std::string_view Body);

// The document address of a subscription key: esURL + "/techdata-subs/_doc/" + the key as one
// path segment, so the document id is exactly the key.
std::string documentURL(const std::string& esURL, std::string_view key);

// Writes one subscription document with the index settings (esURL, esUser, esPassword).
void writeSubscriptionDocument(platform::HttpClient& http, std::string_view key,
                               const techdata::Subscription& subscription);

}  // namespace seatrelay::searchindex

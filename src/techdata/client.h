// The Tech Data StreamOne partner API: the OAuth2 client-credentials token, and signed GETs
// of end-customer and subscription pages. Every failure but an undecodable token answer
// stops the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/http_client.h"
#include "techdata/paging.h"
#include "techdata/records.h"

namespace seatrelay::techdata {

// The OAuth2 client id of the token request.
inline constexpr std::string_view kTokenClientID = "j0_hebsj_wqutq_iaofoi";

// Where the run reaches Tech Data and with which credentials; built once from the settings.
struct TechdataTarget {
  std::string apiURL;    // the partner API's base address
  std::string loginURL;  // the OAuth2 token endpoint
  std::string secret;    // the client secret of the token request
  std::string soin;      // the reseller's SOIN, signed into every page request
  std::string appName;   // the application, as the configuration-error stop names it
  std::int64_t maxPages = kDefaultMaxPages;  // pages of one listing (MAX_PAGES)
};

// The token request: the sorted client-credentials form with the fixed client id and `Secret`,
// POSTed to `loginURL` with its Content-Type and Content-Length.
platform::HttpRequest tokenRequest(const std::string& loginURL, const std::string& Secret);

// Asks the target's token endpoint for an access token with its client secret. A refused
// request stops the run with the configuration-error stop, its cause first; an answer that does not
// decode logs an error line and returns what was decoded (possibly the empty text).
std::string getTechdataToken(platform::HttpClient& http, const TechdataTarget& target);

// The same request, with the whole answer: the token and its `expires_in` (0 when the answer
// has none). techdata/token.h keeps a run's token and renews it.
returnLogin requestTechdataToken(platform::HttpClient& http, const TechdataTarget& target);

// The cause of a stop on a refused request, for the error line before the fatal line, the run
// record and the failure notice: "Tech Data refused <call> (<method> <path> at <address>) with
// status <status>: <what the answer says>; <the setting to check, or the service's state>".
std::string refusalCause(std::string_view call, std::string_view method, std::string_view url,
                         long status, std::string_view body);

// The address of one request: the URL form chosen by `Path` (byte for byte), `URL` unchanged.
std::string techdataRequestURL(const std::string& URL, const std::string& Path,
                               const std::string& endCustomerID, std::int64_t Page);

// The signature header's value: base64 of Token:SOIN:Timestamp.
std::string techdataSignature(std::string_view Token, std::string_view SOIN,
                              std::string_view Timestamp);

// One signed GET of the URL form chosen by `Path`, stamped with `clock`'s time.
platform::HttpRequest pageRequest(const platform::Clock& clock, const std::string& URL,
                                  const std::string& Path, const std::string& Token,
                                  const std::string& SOIN, const std::string& endCustomerID,
                                  std::int64_t Page);

// The body of the 2xx answer to the page request `request`; any other outcome stops the run:
// no answer with its failure line, another status with the error line naming the address and
// the status, the cause (refusalCause), then the answer as the fatal line (the cause again when
// the answer is empty).
std::string pageBody(const platform::HttpRequest& request,
                     platform::Expected<platform::HttpResponse> answer);

// One signed GET; returns the body of a 2xx answer. Any other outcome stops the run.
std::string requestTechdata(platform::HttpClient& http, const platform::Clock& clock,
                            const std::string& URL, const std::string& Path,
                            const std::string& Token, const std::string& SOIN,
                            const std::string& endCustomerID, std::int64_t Page);

}  // namespace seatrelay::techdata

// The Tech Data access token of a run. The token answer carries `expires_in` (usually an hour)
// and a single-mode run of a large reseller lasts longer: the holder gets a new token when the
// current one is within a minute of its expiry, before the next request, and once more when a
// page request is refused with 401 (requestTechdata() then repeats that request once). An
// answer without `expires_in` gives a token renewed only after a 401.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/token_expiry.h"
#include "techdata/client.h"

namespace seatrelay::techdata {

class TechdataToken {
 public:
  // Holds no token and asks for none: fetch() makes a holder that does.
  TechdataToken() = default;

  // Asks `target`'s token endpoint for the first token, with getTechdataToken()'s stops and
  // lines. `http` and `clock` must outlive the holder; later tokens come the same way.
  static TechdataToken fetch(platform::HttpClient& http, const platform::Clock& clock,
                             TechdataTarget target);

  // The token to sign the next request with: first a new one when the current one expires
  // within platform::kTokenRenewalMargin (one debug line says so).
  const std::string& current();

  // The token held now, renewed or not.
  const std::string& held() const { return token_; }

  // A new token now, whatever the current one's expiry: after a request refused with 401.
  const std::string& renew();

 private:
  void request();

  platform::HttpClient* http_ = nullptr;
  const platform::Clock* clock_ = nullptr;
  TechdataTarget target_;
  std::string token_;
  platform::TokenExpiry expiry_;
};

// The signed GET of requestTechdata() with the token of `token`: a request answered 401 gets a
// new token and is sent once more; a second 401, like any other failure, stops the run as
// requestTechdata() does.
std::string requestTechdata(platform::HttpClient& http, const platform::Clock& clock,
                            const std::string& URL, const std::string& Path, TechdataToken& token,
                            const std::string& SOIN, const std::string& endCustomerID,
                            std::int64_t Page);

// The address of one page request, as pageRequest() takes it.
struct PageAddress {
  const std::string& URL;
  const std::string& Path;
  const std::string& SOIN;
  const std::string& endCustomerID;
  std::int64_t Page;
};

// The body of `answer` to `request`, a request of `page` signed with the token `signedWith`:
// a 401 gets a new token (unless `token` holds another one already) and one more attempt,
// sent through `http`; then pageBody() reads the answer.
std::string pageBodyAfter(platform::HttpClient& http, const platform::Clock& clock,
                          const PageAddress& page, TechdataToken& token,
                          platform::HttpRequest request, const std::string& signedWith,
                          platform::Expected<platform::HttpResponse> answer);

}  // namespace seatrelay::techdata

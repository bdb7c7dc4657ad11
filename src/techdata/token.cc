// The run's Tech Data token and the page request that renews it once after a 401.
#include "techdata/token.h"

#include "platform/log.h"
#include "techdata/records.h"

namespace seatrelay::techdata {

using platform::console;

TechdataToken TechdataToken::fetch(platform::HttpClient& http, const platform::Clock& clock,
                                   TechdataTarget target) {
  TechdataToken token;
  token.http_ = &http;
  token.clock_ = &clock;
  token.target_ = std::move(target);
  token.request();
  return token;
}

void TechdataToken::request() {
  const platform::Instant requested = clock_->now();
  returnLogin login = requestTechdataToken(*http_, target_);
  token_ = std::move(login.AccessToken);
  expiry_.grant(requested, login.ExpiresIn);
}

const std::string& TechdataToken::current() {
  if (http_ != nullptr && expiry_.due(clock_->now())) {
    console().debugf("Tech Data token renewed: it expires within %v s",
                     platform::kTokenRenewalMargin.count());
    request();
  }
  return token_;
}

const std::string& TechdataToken::renew() {
  if (http_ != nullptr) request();
  return token_;
}

std::string requestTechdata(platform::HttpClient& http, const platform::Clock& clock,
                            const std::string& URL, const std::string& Path, TechdataToken& token,
                            const std::string& SOIN, const std::string& endCustomerID,
                            std::int64_t Page) {
  const PageAddress page{URL, Path, SOIN, endCustomerID, Page};
  std::string signedWith = token.current();
  platform::HttpRequest request =
      pageRequest(clock, URL, Path, signedWith, SOIN, endCustomerID, Page);
  auto answer = http.send(request);
  return pageBodyAfter(http, clock, page, token, std::move(request), signedWith, std::move(answer));
}

std::string pageBodyAfter(platform::HttpClient& http, const platform::Clock& clock,
                          const PageAddress& page, TechdataToken& token,
                          platform::HttpRequest request, const std::string& signedWith,
                          platform::Expected<platform::HttpResponse> answer) {
  // A 401 means the request was not carried out: an expired or revoked token. A new token and
  // one more attempt; what the second answer says is handled as any answer. A request asked
  // for ahead may carry a token renewed since: it goes again with the current one.
  if (answer && answer->status == 401) {
    std::string next = token.held();
    if (next == signedWith) {
      console().warn(platform::formatMessage(
          "Tech Data refused the token (status 401) at %v: getting a new token and sending the "
          "request again",
          platform::addressForMessage(request.url)));
      next = token.renew();
    }
    request =
        pageRequest(clock, page.URL, page.Path, next, page.SOIN, page.endCustomerID, page.Page);
    answer = http.send(request);
  }
  return pageBody(request, std::move(answer));
}

}  // namespace seatrelay::techdata

// Token request and signed page requests to the Tech Data partner API.
#include "techdata/client.h"

#include "config/settings.h"
#include "platform/answer_text.h"
#include "platform/encoding.h"
#include "platform/log.h"
#include "techdata/records.h"

namespace seatrelay::techdata {
using platform::console;

namespace {

// What to look at for a refusal: the setting at fault, or the service's state.
std::string_view adviceFor(std::string_view call, long status) {
  const bool token = call == "the token request";
  if (status == 400 || status == 401 || status == 403) {
    return token ? "check TECHDATA_API_SECRET and TECHDATA_LOGIN_URL"
                 : "check TECHDATA_API_SOIN and the machine's clock (the signature carries a time "
                   "stamp)";
  }
  if (status == 404) return token ? "check TECHDATA_LOGIN_URL" : "check TECHDATA_API_URL";
  if (status == 408 || status == 429 || status >= 500) {
    return "Tech Data is busy or unavailable; HTTP_RETRIES carries a run over short outages";
  }
  return {};
}

}  // namespace

std::string refusalCause(std::string_view call, std::string_view method, std::string_view url,
                         long status, std::string_view body) {
  std::string cause = "Tech Data refused " + std::string(call) + " (" +
                      platform::callForMessage(method, url) + ") with status " +
                      std::to_string(status);
  const std::string said = platform::answerErrorText(body);
  cause += said.empty() ? " and an empty answer" : ": " + said;
  if (const std::string_view advice = adviceFor(call, status); !advice.empty()) {
    cause.append("; ").append(advice);
  }
  return cause;
}

platform::HttpRequest tokenRequest(const std::string& loginURL, const std::string& Secret) {
  std::string form = platform::formEncode({{"grant_type", "client_credentials"},
                                           {"client_id", std::string(kTokenClientID)},
                                           {"client_secret", Secret}});
  std::string length = std::to_string(form.size());
  return {.method = "POST",
          .url = loginURL,
          .headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                      {"Content-Length", std::move(length)}},
          .body = std::move(form),
          .repeat = platform::Repeat::Safe,
          .purpose = "the Tech Data token request"};
}

std::string getTechdataToken(platform::HttpClient& http, const TechdataTarget& target) {
  return requestTechdataToken(http, target).AccessToken;
}

returnLogin requestTechdataToken(platform::HttpClient& http, const TechdataTarget& target) {
  const auto answer = http.send(tokenRequest(target.loginURL, target.secret));
  if (!answer) console().fatal(answer.error());
  if (!platform::isSuccess(answer->status)) {
    console().errorf("Pendant la requete POST vers '%v' code de retour HTTP : %v\n",
                     platform::urlForMessage(target.loginURL), answer->status);
    console().error(answer->body);
    config::stopOnConfigurationError(
        target.appName,
        refusalCause("the token request", "POST", target.loginURL, answer->status, answer->body));
  }
  returnLogin login;
  if (auto failure = decodeAnswer(answer->body, login)) console().error(*failure);
  return login;
}

std::string techdataRequestURL(const std::string& URL, const std::string& Path,
                               const std::string& endCustomerID, std::int64_t Page) {
  const std::string page = std::to_string(Page);
  if (Path == "products") return URL + "/catalog/" + Path + "/" + page;
  if (Path == "endCustomer") return URL + "/" + Path + "/details/" + page;
  if (Path == "subscriptions") return URL + "/order/" + Path + "/" + page;
  if (Path == "endCustomerDetails") {
    return URL + "/endCustomer/" + platform::escapePathSegment(endCustomerID);
  }
  return URL + "/" + Path + "/" + page;
}

std::string techdataSignature(std::string_view Token, std::string_view SOIN,
                              std::string_view Timestamp) {
  std::string signedText;
  signedText.append(Token).append(":").append(SOIN).append(":").append(Timestamp);
  return platform::base64Encode(signedText);
}

platform::HttpRequest pageRequest(const platform::Clock& clock, const std::string& URL,
                                  const std::string& Path, const std::string& Token,
                                  const std::string& SOIN, const std::string& endCustomerID,
                                  std::int64_t Page) {
  std::string timestamp = std::to_string(platform::unixSeconds(clock.now()));
  std::string signature = techdataSignature(Token, SOIN, timestamp);
  return {.method = "GET",
          .url = techdataRequestURL(URL, Path, endCustomerID, Page),
          .headers = {{"Content-Type", "application/json; charset=utf-8"},
                      {"Authorization", "Bearer " + Token},
                      {"SOIN", SOIN},
                      {"TimeStamp", std::move(timestamp)},
                      {"Signature", std::move(signature)}},
          .body = std::nullopt,
          .repeat = platform::Repeat::Safe,
          .purpose = "a Tech Data page request"};
}

std::string requestTechdata(platform::HttpClient& http, const platform::Clock& clock,
                            const std::string& URL, const std::string& Path,
                            const std::string& Token, const std::string& SOIN,
                            const std::string& endCustomerID, std::int64_t Page) {
  const platform::HttpRequest request =
      pageRequest(clock, URL, Path, Token, SOIN, endCustomerID, Page);
  return pageBody(request, http.send(request));
}

std::string pageBody(const platform::HttpRequest& request,
                     platform::Expected<platform::HttpResponse> answer) {
  if (!answer) console().fatal(answer.error());
  if (!platform::isSuccess(answer->status)) {
    console().errorf("Erreur pour la requete GET vers '%v' code de retour HTTP : %v\n",
                     platform::urlForMessage(request.url), answer->status);
    const std::string cause =
        refusalCause("a page request", request.method, request.url, answer->status, answer->body);
    // The fatal line is the answer; an empty one would say nothing at all.
    if (answer->body.empty()) console().fatal(cause);
    console().stopWithCause(cause, answer->body);
  }
  return std::move(answer.value().body);
}

}  // namespace seatrelay::techdata

// Document writes to the search index.
#include "searchindex/document_store.h"

#include "config/settings.h"
#include "platform/answer_text.h"
#include "platform/encoding.h"
#include "platform/log.h"

namespace seatrelay::searchindex {

using platform::console;

std::string basicAuth(std::string_view user, std::string_view pass) {
  std::string credentials;
  credentials.append(user).append(":").append(pass);
  return platform::base64Encode(credentials);
}

std::string putRestMethod(platform::HttpClient& http, const IndexTarget& target,
                          const std::string& URL, const std::string& HeaderKey,
                          const std::string& HeaderValue, std::string Body) {
  auto answer = http.send(
      {.method = "PUT",
       .url = URL,
       .headers = {{"Content-Type", "application/json; charset=utf-8"}, {HeaderKey, HeaderValue}},
       .body = std::move(Body),
       // The same document under the same id: sending it again changes nothing.
       .repeat = platform::Repeat::Safe,
       .purpose = "the document write"});
  if (!answer) console().fatal(answer.error());
  if (!platform::isSuccess(answer->status))
    stopOnFailedWrite(target, URL, answer->status, answer->body);
  return std::move(answer.value().body);
}

std::string refusedWriteCause(const IndexTarget& target, long status, std::string_view answer) {
  std::string cause = "The search index at " + platform::addressForMessage(target.url) +
                      " refused a document of the index " + target.index + " with status " +
                      std::to_string(status);
  const std::string said = platform::answerErrorText(answer);
  cause += said.empty() ? " and an empty answer" : ": " + said;
  const bool apiKey = target.authorization.starts_with("ApiKey ");
  std::string advice;
  if (status == 401) {
    advice = apiKey ? "check ELASTICSEARCH_API_KEY"
                    : "check ELASTICSEARCH_TECHDATA_USER and ELASTICSEARCH_TECHDATA_PASSWORD";
  } else if (status == 403) {
    advice = "the account may not write to " + target.index +
             " (it needs the index privilege, and create_index while the index does not exist)";
  } else if (status == 404) {
    advice = "check ELASTICSEARCH_URL and ELASTICSEARCH_INDEX";
  } else if (status == 400 && (said.find("parsing_exception") != std::string::npos ||
                               said.find("illegal_argument") != std::string::npos)) {
    advice =
        "an earlier document fixed the field's type: install the template (--setup-index) "
        "and reindex";
  } else if (status == 408 || status == 429 || status >= 500) {
    advice = "the index is overloaded or read-only; HTTP_RETRIES carries a run over short ones";
  }
  if (!advice.empty()) cause += "; " + advice;
  return cause;
}

void stopOnFailedWrite(const IndexTarget& target, const std::string& URL, long status,
                       std::string_view answer) {
  console().errorf("Pendant la requete POST vers '%v' code de retour HTTP : %v\n",
                   platform::urlForMessage(URL), status);
  console().error(answer);
  config::stopOnConfigurationError(target.appName, refusedWriteCause(target, status, answer));
}

std::string documentURL(const IndexTarget& target, std::string_view key) {
  std::string url = target.url;
  url.append("/").append(target.index).append("/_doc/").append(platform::escapePathSegment(key));
  return url;
}

void writeSubscriptionDocument(platform::HttpClient& http, const IndexTarget& target,
                               std::string_view key, const techdata::Subscription& subscription) {
  putRestMethod(http, target, documentURL(target, key), "Authorization", target.authorization,
                techdata::toJson(subscription));
}

}  // namespace seatrelay::searchindex

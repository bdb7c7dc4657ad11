// Document writes to the search index.
#include "searchindex/document_store.h"

#include "config/settings.h"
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

void stopOnFailedWrite(const IndexTarget& target, const std::string& URL, long status,
                       std::string_view answer) {
  console().errorf("Pendant la requete POST vers '%v' code de retour HTTP : %v\n",
                   platform::urlForMessage(URL), status);
  console().error(answer);
  config::stopOnConfigurationError(target.appName);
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

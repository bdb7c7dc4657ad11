// The Salesforce API client: one session per run, signed in with the partner SOAP API's login
// call and then used for REST requests (SOQL queries and sObject create, read and update).
// Failures come back as values; the client also writes its own diagnostic lines to standard
// error (platform::diagnostics()), none of which shows the session id, a password or a token.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/expected.h"
#include "platform/http_client.h"
#include "salesforce/api/limit_info.h"
#include "salesforce/api/record.h"

namespace seatrelay::salesforce::api {

using platform::Error;
using platform::Expected;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

// Error texts of REST requests that the system's code shows in its own lines.
inline constexpr std::string_view kAuthenticationFailure = "authentication failure";
inline constexpr std::string_view kGeneralFailure = "general failure";

// The error text of a REST request refused because the org's daily API allocation is spent,
// when the session does not stop the run for it (setStopOnSpentAllocation(false)).
inline constexpr std::string_view kAllocationSpent = "the org's daily API allocation is spent";

// Longest piece of Salesforce's own error message that a diagnostic line quotes.
inline constexpr std::size_t kMaxQuotedErrorBytes = 300;

struct SalesforceUser {
  std::string id;
  std::string name;
  std::string fullName;
  std::string email;
};

// One batch of a query answer.
struct QueryBatch {
  std::vector<SalesforceRecord> records;  // in the order of the answer
  bool done = false;                      // the answer's "done"
  std::string nextRecordsURL;             // the answer's "nextRecordsUrl": a path, or empty
};

// Takes the records of a query one at a time; a record may be moved from.
using RecordSink = std::function<void(SalesforceRecord&)>;

class SalesforceSession {
 public:
  // A session that is not signed in. `loginUrl` gets a final "/" when it has none (the empty
  // text becomes "/"); `apiVersion` is the bare number, e.g. "51.0". Nothing is sent. `http`
  // must outlive the session; every request of the session goes through it.
  SalesforceSession(HttpClient& http, std::string_view loginURL, std::string clientID,
                    std::string apiVersion);

  const std::string& loginBaseURL() const { return loginBaseURL_; }
  const std::string& clientID() const { return clientID_; }
  const std::string& apiVersion() const { return apiVersion_; }
  // Empty until a login succeeds.
  const std::string& sessionID() const { return sessionID_; }
  // "scheme://host[:port]" of the login answer's serverUrl; empty until a login succeeds.
  const std::string& instanceURL() const { return instanceURL_; }
  const SalesforceUser& user() const { return user_; }

  // Signs in with one POST to {login base URL}/services/Soap/u/{version} (the path therefore
  // starts with "//"). Succeeds only on status 200 with a login answer that parses; then the
  // session holds the session id, instance URL and user, and the signed-in user is returned.
  // On failure the session is unchanged. Writes one diagnostic line either way.
  Expected<SalesforceUser> login(std::string_view user, std::string_view password,
                                 std::string_view securityToken);

  // An OAuth 2.0 sign-in: the token endpoint, the grant's name for diagnostic lines, and a
  // maker of the form body (a JWT assertion is made anew, with a fresh expiry, each time).
  struct TokenGrant {
    std::string tokenURL;
    std::string name;
    std::function<Expected<std::string>()> form;
  };

  // Signs in with one POST of the grant's form (application/x-www-form-urlencoded) to its
  // token endpoint. Succeeds on status 200 with an answer that parseTokenAnswer() reads; then
  // the session id is the access token and the instance URL the answer's. On failure the
  // session is unchanged and one diagnostic line says why, with Salesforce's "error" and
  // "error_description" when the answer has them. The session keeps the grant: from then on a
  // REST request answered 401 signs in again once and is sent once more.
  Expected<std::string> signInWithGrant(TokenGrant grant);

  // One request in the REST form: "Authorization: Bearer <session id>" and
  // "Content-Type: application/json" on every request. Yields the answer body for a status
  // from 200 to 299, kGeneralFailure for any other status (after a diagnostic line with the
  // status and Salesforce's own error message when the body carries one), and the transport's
  // error text when no answer arrives. A session signed in with a grant meets a 401 by signing
  // in again and repeating the request, once. Every answer's Sforce-Limit-Info is kept (see
  // apiUsage()). A 403 whose error code is REQUEST_LIMIT_EXCEEDED, whatever the call, stops
  // the run with a fatal line saying that the org's daily API allocation is spent: every later
  // call would be refused too (unless setStopOnSpentAllocation(false): then kAllocationSpent).
  Expected<std::string> rest(std::string_view method, const std::string& url,
                             std::optional<std::string> body);

  // A copy of this session that sends through `http`: for requests carried by another thread,
  // which must not touch this session meanwhile. The session and its copies share their
  // OAuth sign-ins: the first that meets a 401 signs in again, the others take the session id
  // it got instead of signing in once each (a new sign-in may end the session before it).
  SalesforceSession through(HttpClient& http) const;
  // After requests sent through a copy: keeps the copy's api-usage when it counts more calls
  // than this session's (copies answered in another order than they were made never set the
  // count back), and the copy's session id when the copy signed in more recently.
  void adopt(const SalesforceSession& copy);

  // The api-usage of the latest REST answer that reported it, and of the first one; nullopt
  // until an answer has.
  const std::optional<ApiUsage>& apiUsage() const { return lastApiUsage_; }
  const std::optional<ApiUsage>& firstApiUsage() const { return firstApiUsage_; }

  // Whether a REQUEST_LIMIT_EXCEEDED refusal stops the run (the default) or is returned as the
  // error kAllocationSpent (--check, which reports it and goes on).
  void setStopOnSpentAllocation(bool stop) { stopOnSpentAllocation_ = stop; }

  // GET {instance}/services/data/v{version}/query?q={escaped soql}: the first batch.
  // kAuthenticationFailure without a session id (nothing sent); the error of rest(); or a
  // JSON error when the answer is not an object whose "records" is absent, null or an array of
  // objects. A failed request adds a diagnostic line with the request URL. With `take`, each
  // record is handed to it as it is read, and the batch's `records` stay empty: a batch of
  // thousands of records is never held whole (those handed over before a failure stay handed).
  // An answer that names "records" twice is refused.
  Expected<QueryBatch> query(std::string_view soql, const RecordSink& take = {});

  // GET {instance}{nextRecordsUrl}: a later batch of a query, with the failures of query().
  Expected<QueryBatch> queryMore(std::string_view nextRecordsURL, const RecordSink& take = {});

  // POST {instance}/services/data/v{version}/sobjects/{object}/ with recordBody(record).
  // Yields the new record's id when the answer is a JSON object whose "success" is true and
  // whose "id" is a non-empty text; otherwise an error (and a diagnostic line).
  Expected<std::string> create(const SalesforceRecord& record);
  // The same with the body given: recordBody() of a record of object `objectName`.
  Expected<std::string> create(std::string_view objectName, std::string body);

  // GET {instance}/services/data/v{version}/sobjects/{object}/{id}: the record as Salesforce
  // holds it, "attributes" included. An empty id fails without a request.
  Expected<SalesforceRecord> read(std::string_view objectName, std::string_view id);

  // The same request, for one field of the record: its value read as SalesforceRecord::text
  // reads it, with the failures of read(). The answer is scanned, not kept.
  Expected<std::string> readText(std::string_view objectName, std::string_view id,
                                 std::string_view field);

  // PATCH {instance}/services/data/v{version}/sobjects/{object}/{Id} with recordBody(record),
  // where Id is the record's "Id" field read as text. Yields the answer body (usually empty)
  // when accepted. An empty Id fails without a request.
  Expected<std::string> update(const SalesforceRecord& record);
  // The same with the record's object, Id and body given.
  Expected<std::string> update(std::string_view objectName, std::string_view id, std::string body);

  // {instance}/services/data/v{version}: the base of every REST resource.
  std::string dataURL() const { return instanceURL_ + "/services/data/v" + apiVersion_; }

  // {instance}/services/data/v{version}/sobjects/{object}/ followed by `id` (escaped as one
  // path segment) when it is not empty.
  std::string sobjectURL(std::string_view objectName, std::string_view id) const;
  // An answer that must be a JSON object, as a tree; a failure writes its diagnostic.
  Expected<json::Value> decodeObject(const std::string& what, std::string_view answer);

 private:
  Expected<QueryBatch> runQuery(const std::string& url, const RecordSink& take);
  // The grant's sign-in, without keeping the grant.
  Expected<std::string> requestToken(const TokenGrant& grant);
  // The session id the session's copies agreed on, when one of them signed in since.
  void takeSharedSessionID();
  // After a 401 to `method`: signs in again, or takes the session id a copy got meanwhile.
  bool renewSession(std::string_view method);
  // rest() whose answer must be a JSON object; each failure gets a diagnostic line opened by
  // `what` ("create Licence__c: ").
  Expected<json::Value> restObject(const std::string& what, std::string_view method,
                                   const std::string& url, std::optional<std::string> body);

  HttpClient* http_;
  std::string loginBaseURL_;
  std::string clientID_;
  std::string apiVersion_;
  std::string sessionID_;
  std::uint64_t signIns_ = 0;  // sign-ins so far, copies' included: the newest session id wins
  // The session id the session and its copies last agreed on (see through()).
  struct SharedSignIn {
    std::mutex mutex;
    std::string sessionID;
    std::uint64_t signIns = 0;
  };
  mutable std::shared_ptr<SharedSignIn> shared_;
  std::string instanceURL_;
  // The sObject address of the last object written, up to the id.
  struct SobjectBase {
    std::string object;
    std::string instance;
    std::string url;
  };
  mutable SobjectBase sobjectBase_;
  SalesforceUser user_;
  std::optional<TokenGrant> grant_;  // set by signInWithGrant()
  std::optional<ApiUsage> firstApiUsage_;
  std::optional<ApiUsage> lastApiUsage_;
  bool stopOnSpentAllocation_ = true;
};

// `text` made safe for one diagnostic line: control bytes become blanks, and the text is cut to
// kMaxQuotedErrorBytes without splitting a UTF-8 sequence.
std::string oneLineForDiagnostics(std::string_view text);

// "scheme://host[:port]" of an absolute URL, without user information, path, query or
// fragment; the empty text when `url` has no "scheme://" or no host.
std::string originOf(std::string_view url);

// Salesforce's own error message from a refused REST answer ([{"message":...,"errorCode":...}]
// or one such object): "ERROR_CODE: message" for each entry, joined by "; ", with control
// characters replaced by blanks and cut to kMaxQuotedErrorBytes; the empty text when the body
// is not of that form.
std::string salesforceErrorMessage(std::string_view body);

}  // namespace seatrelay::salesforce::api

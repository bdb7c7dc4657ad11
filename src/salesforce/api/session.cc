// The Salesforce session: SOAP login, the REST request form and the query and sObject
// operations built on it, each with its standard-error diagnostic lines. Lines name the
// method, the object, the record id or the query URL, never a header value or the session id.
#include "salesforce/api/session.h"

#include <utility>

#include "platform/encoding.h"
#include "platform/json_reader.h"
#include "platform/log.h"
#include "salesforce/api/oauth.h"
#include "salesforce/api/query_text.h"
#include "salesforce/api/soap_login.h"

namespace seatrelay::salesforce::api {
namespace {

using platform::addressForMessage;
using platform::diagnostics;
using platform::escapePathSegment;

constexpr std::string_view kDiagnosticPrefix = "salesforce: ";

void diagnose(std::string_view message) {
  std::string line(kDiagnosticPrefix);
  line += message;
  diagnostics().print(line);
}

// A diagnostic line that reports progress rather than a failure.
void note(std::string_view message) {
  std::string line(kDiagnosticPrefix);
  line += message;
  diagnostics().note(line);
}

// How a warning line names a REST request of the session.
std::string_view purposeOf(std::string_view method) {
  if (method == "POST") return "a Salesforce create";
  if (method == "PATCH") return "a Salesforce update";
  return "a Salesforce read";
}

std::string oneLine(std::string_view text) { return oneLineForDiagnostics(text); }

}  // namespace

std::string oneLineForDiagnostics(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  if (out.size() > kMaxQuotedErrorBytes) {
    std::size_t cut = kMaxQuotedErrorBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out += "...";
  }
  return out;
}

namespace {

// "CODE: message" for one error entry of Salesforce ({"message","errorCode"} from the REST
// error answers, {"message","statusCode"} from the "errors" of a create answer).
std::string errorEntry(const json::Value& entry) {
  if (entry.asObject() == nullptr) return {};
  std::string code;
  if (const json::Value* v = entry.find("errorCode")) code = v->text();
  if (code.empty()) {
    if (const json::Value* v = entry.find("statusCode")) code = v->text();
  }
  std::string message;
  if (const json::Value* v = entry.find("message")) message = v->text();
  if (code.empty()) return message;
  return message.empty() ? code : code + ": " + message;
}

// Whether one entry of a REST refusal ([{"message","errorCode"}] or one such object) has the
// error code `code`.
bool hasErrorCode(const json::Value& value, std::string_view code) {
  const auto matches = [&](const json::Value& entry) {
    const json::Value* v = entry.find("errorCode");
    return v != nullptr && v->text() == code;
  };
  if (const json::Array* entries = value.asArray()) {
    for (const json::Value& entry : *entries) {
      if (matches(entry)) return true;
    }
    return false;
  }
  return matches(value);
}

std::string errorMessageOf(const json::Value& value) {
  std::string joined;
  const auto add = [&](const json::Value& entry) {
    std::string one = errorEntry(entry);
    if (one.empty()) return;
    if (!joined.empty()) joined += "; ";
    joined += one;
  };
  if (const json::Array* entries = value.asArray()) {
    for (const json::Value& entry : *entries) add(entry);
  } else {
    add(value);
  }
  return oneLine(joined);
}

// A query answer: an object whose "records" is absent, null or an array of objects, read token
// by token; each record goes to `take` as soon as it is read. A text that is not JSON fails
// with the reader's text before any other fault is reported, as when the answer is read whole.
Expected<QueryBatch> decodeQueryAnswer(std::string_view body, const RecordSink& take) {
  json::Reader reader(body);
  QueryBatch batch;
  std::string fault;  // the first fault of a well-formed text
  const auto failWith = [&](std::string what) {
    if (fault.empty()) fault = std::move(what);
  };
  json::Token token = reader.next();
  if (token != json::Token::BeginObject) {
    failWith("the query answer is not a JSON object");
    reader.skipRest(token);
  } else {
    bool recordsSeen = false;
    for (token = reader.next(); token == json::Token::Name; token = reader.next()) {
      const std::string_view name = reader.text();
      const bool isDone = name == "done";
      const bool isNext = name == "nextRecordsUrl";
      const bool isRecords = name == "records";
      token = reader.next();
      if (isDone) {
        batch.done = token == json::Token::True;
      } else if (isNext) {
        batch.nextRecordsURL = token == json::Token::String ? reader.text() : std::string_view();
      } else if (isRecords && recordsSeen) {
        failWith("the query answer names \"records\" twice");
      } else if (isRecords && token != json::Token::Null) {
        recordsSeen = true;
        if (token != json::Token::BeginArray) {
          failWith("the query answer's \"records\" is not an array");
        } else {
          for (token = reader.next(); token != json::Token::EndArray; token = reader.next()) {
            json::Value element;
            if (!json::readValue(reader, token, element)) break;
            json::Object* fields = element.asObject();
            if (fields == nullptr) failWith("a record of the query answer is not a JSON object");
            if (!fault.empty()) continue;  // read on: a malformed text must still show
            SalesforceRecord record{.objectName = {}, .fields = {}};
            if (const json::Value* attributes = element.find("attributes")) {
              if (const json::Value* type = attributes->find("type")) {
                record.objectName = type->text();
              }
            }
            record.fields = std::move(*fields);
            if (take) {
              take(record);
            } else {
              batch.records.push_back(std::move(record));
            }
          }
          continue;
        }
      } else if (isRecords) {
        recordsSeen = true;
      }
      if (!reader.skipRest(token)) break;
    }
  }
  if (reader.next() != json::Token::End) return Error{reader.error()};
  if (!fault.empty()) return Error{fault};
  return batch;
}

// The id of an accepted create: when `body` is one JSON object whose "success" is true and
// whose "id" is a non-empty text (the later of two members of a name), read without a tree;
// nullopt for any other answer.
std::optional<std::string> acceptedID(std::string_view body) {
  json::Reader reader(body);
  if (reader.next() != json::Token::BeginObject) return std::nullopt;
  bool success = false;
  std::string id;
  json::Token token = reader.next();
  for (; token == json::Token::Name; token = reader.next()) {
    const std::string_view name = reader.text();
    const bool isSuccess = name == "success";
    const bool isID = !isSuccess && name == "id";
    token = reader.next();
    if (isSuccess) success = token == json::Token::True;
    if (isID) id = token == json::Token::String ? reader.text() : std::string_view();
    if (!reader.skipRest(token)) return std::nullopt;
  }
  if (token != json::Token::EndObject || reader.next() != json::Token::End) return std::nullopt;
  if (!success || id.empty()) return std::nullopt;
  return id;
}

// Member `name` of the JSON object `body` as SalesforceRecord::text reads it (the later of two
// members of that name; empty unless a string), read without a tree; json::parse's failures,
// then "the answer is not a JSON object".
Expected<std::string> memberText(std::string_view body, std::string_view name) {
  json::Reader reader(body);
  json::Token token = reader.next();
  const bool object = token == json::Token::BeginObject;
  std::string text;
  if (object) {
    for (token = reader.next(); token == json::Token::Name; token = reader.next()) {
      const bool wanted = reader.text() == name;
      token = reader.next();
      if (wanted) text = token == json::Token::String ? reader.text() : std::string_view();
      if (!reader.skipRest(token)) break;
    }
  } else {
    reader.skipRest(token);
  }
  if (reader.next() != json::Token::End) return Error{reader.error()};
  if (!object) return Error{"the answer is not a JSON object"};
  return text;
}

}  // namespace

SalesforceSession::SalesforceSession(HttpClient& http, std::string_view loginURL,
                                     std::string clientID, std::string apiVersion)
    : http_(&http),
      loginBaseURL_(loginURL),
      clientID_(std::move(clientID)),
      apiVersion_(std::move(apiVersion)) {
  if (loginBaseURL_.empty() || loginBaseURL_.back() != '/') loginBaseURL_ += '/';
}

Expected<SalesforceUser> SalesforceSession::login(std::string_view user, std::string_view password,
                                                  std::string_view securityToken) {
  HttpRequest request{
      .method = "POST",
      .url = loginBaseURL_ + "/services/Soap/u/" + apiVersion_,
      .headers = {{"Content-Type", "text/xml"}, {"Charset", "UTF-8"}, {"SOAPAction", "login"}},
      .body = loginEnvelope(clientID_, user, password, securityToken),
      .repeat = platform::Repeat::Safe,
      .purpose = "the Salesforce sign-in",
  };
  if (originOf(request.url).empty()) {
    Error error{"the login URL " + addressForMessage(request.url) + " is not an absolute URL"};
    diagnose("login: building the request failed: " + error.message);
    return error;
  }
  Expected<HttpResponse> answer = http_->send(request);
  if (!answer) {
    diagnose("login: sending the request failed: " + answer.error());
    return Error{answer.error()};
  }
  if (answer->status != 200) {
    std::string status = "status " + std::to_string(answer->status);
    if (std::string fault = oneLine(soapFaultString(answer->body)); !fault.empty()) {
      status += " (" + fault + ")";
    }
    diagnose("login: reading the answer failed: " + status);
    return Error{"login answered with " + status};
  }
  Expected<LoginAnswer> parsed = parseLoginAnswer(answer->body);
  std::string instance = parsed ? originOf(parsed->serverURL) : std::string();
  if (parsed && instance.empty()) parsed = Error{"the login answer's serverUrl is not a URL"};
  if (!parsed) {
    diagnose("login: parsing the answer failed: " + oneLine(parsed.error()));
    return Error{parsed.error()};
  }

  sessionID_ = std::move(parsed->sessionID);
  ++signIns_;
  instanceURL_ = std::move(instance);
  user_ = SalesforceUser{.id = std::move(parsed->userID),
                         .name = std::move(parsed->userName),
                         .fullName = std::move(parsed->userFullName),
                         .email = std::move(parsed->userEmail)};
  note("authenticated as " + oneLine(user_.name));
  return user_;
}

Expected<std::string> SalesforceSession::signInWithGrant(TokenGrant grant) {
  Expected<std::string> instance = requestToken(grant);
  if (instance) grant_ = std::move(grant);
  return instance;
}

Expected<std::string> SalesforceSession::requestToken(const TokenGrant& grant) {
  const std::string what = "sign-in (" + grant.name + "): ";
  Expected<std::string> form = grant.form();
  if (!form) {
    diagnose(what + "building the request failed: " + form.error());
    return Error{form.error()};
  }
  Expected<HttpResponse> answer =
      http_->send({.method = "POST",
                   .url = grant.tokenURL,
                   .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                   .body = std::move(*form),
                   .repeat = platform::Repeat::Safe,
                   .purpose = "the Salesforce sign-in"});
  if (!answer) {
    diagnose(what + "sending the request failed: " + answer.error());
    return Error{answer.error()};
  }
  if (answer->status != 200) {
    std::string line = what + "refused with status " + std::to_string(answer->status);
    if (std::string why = tokenRefusal(answer->body); !why.empty()) line += " (" + why + ")";
    diagnose(line);
    return Error{"the token request answered with status " + std::to_string(answer->status)};
  }
  Expected<TokenAnswer> token = parseTokenAnswer(answer->body);
  if (!token) {
    diagnose(what + "reading the answer failed: " + oneLine(token.error()));
    return Error{token.error()};
  }
  sessionID_ = std::move(token->accessToken);
  ++signIns_;
  instanceURL_ = std::move(token->instanceURL);
  note(what + "signed in to " + instanceURL_);
  return instanceURL_;
}

Expected<std::string> SalesforceSession::rest(std::string_view method, const std::string& url,
                                              std::optional<std::string> body) {
  HttpRequest request{
      .method = std::string(method),
      .url = url,
      .headers = {{"Authorization", ""}, {"Content-Type", "application/json"}},
      .body = std::move(body),
      // A POST creates: sent twice, it would create twice.
      .repeat = method == "POST" ? platform::Repeat::IfRefused : platform::Repeat::Safe,
      .purpose = purposeOf(method),
      .keepHeader = kLimitInfoHeader,
  };
  if (shared_) takeSharedSessionID();
  request.headers[0].second = "Bearer " + sessionID_;
  Expected<HttpResponse> answer = http_->send(request);
  // An access token may expire during a run of hours. A 401 means the request was not carried
  // out, so signing in again and sending it once more is safe, a create included.
  if (answer && answer->status == 401 && grant_) {
    if (renewSession(method)) {
      request.headers[0].second = "Bearer " + sessionID_;
      answer = http_->send(request);
    }
  }
  if (!answer) return Error{answer.error()};
  if (!answer->keptHeader.empty()) {
    if (std::optional<ApiUsage> usage = parseLimitInfo(answer->keptHeader)) {
      if (!firstApiUsage_) firstApiUsage_ = usage;
      lastApiUsage_ = usage;
    }
  }
  if (!platform::isSuccess(answer->status)) {
    std::string line =
        std::string(method) + " answered with status " + std::to_string(answer->status);
    Expected<json::Value> refusal = json::parse(answer->body);
    const std::string why = refusal ? errorMessageOf(*refusal) : std::string();
    if (!why.empty()) line += " (" + why + ")";
    diagnose(line);
    if (answer->status == 403 && refusal && hasErrorCode(*refusal, kRequestLimitExceeded)) {
      if (!stopOnSpentAllocation_) return Error{std::string(kAllocationSpent)};
      std::string stop = "Salesforce refuses every call: the org's daily API allocation is spent";
      if (lastApiUsage_) stop += " (API usage " + usageText(*lastApiUsage_) + ")";
      platform::console().fatal(stop + "; the run stops, the allocation counts the last 24 hours");
    }
    return Error{std::string(kGeneralFailure)};
  }
  return std::move(answer->body);
}

Expected<QueryBatch> SalesforceSession::query(std::string_view soql, const RecordSink& take) {
  return runQuery(
      instanceURL_ + "/services/data/v" + apiVersion_ + "/query?q=" + escapeQueryText(soql), take);
}

Expected<QueryBatch> SalesforceSession::queryMore(std::string_view nextRecordsURL,
                                                  const RecordSink& take) {
  return runQuery(instanceURL_ + std::string(nextRecordsURL), take);
}

Expected<QueryBatch> SalesforceSession::runQuery(const std::string& url, const RecordSink& take) {
  Expected<QueryBatch> batch = Error{std::string(kAuthenticationFailure)};
  if (!sessionID_.empty()) {
    Expected<std::string> body = rest("GET", url, std::nullopt);
    batch = body ? decodeQueryAnswer(*body, take) : Error{body.error()};
  }
  if (!batch) diagnose("failed query request: " + platform::urlForMessage(url));
  return batch;
}

Expected<json::Value> SalesforceSession::restObject(const std::string& what,
                                                    std::string_view method, const std::string& url,
                                                    std::optional<std::string> body) {
  Expected<std::string> answer = rest(method, url, std::move(body));
  if (!answer) {
    diagnose(what + "sending the request failed: " + answer.error());
    return Error{answer.error()};
  }
  return decodeObject(what, *answer);
}

Expected<json::Value> SalesforceSession::decodeObject(const std::string& what,
                                                      std::string_view answer) {
  Expected<json::Value> object = json::parse(answer);
  if (object && object->asObject() == nullptr) object = Error{"the answer is not a JSON object"};
  if (!object) diagnose(what + "decoding the answer failed: " + oneLine(object.error()));
  return object;
}

Expected<std::string> SalesforceSession::create(const SalesforceRecord& record) {
  return create(record.objectName, recordBody(record));
}

Expected<std::string> SalesforceSession::create(std::string_view objectName, std::string body) {
  const std::string what = "create " + std::string(objectName) + ": ";
  Expected<std::string> text = rest("POST", sobjectURL(objectName, ""), std::move(body));
  if (!text) {
    diagnose(what + "sending the request failed: " + text.error());
    return Error{text.error()};
  }
  // The usual answer is read without a tree; any other is decoded whole for its diagnostics.
  if (std::optional<std::string> id = acceptedID(*text)) return std::move(*id);
  Expected<json::Value> answer = decodeObject(what, *text);
  if (!answer) return Error{answer.error()};
  const json::Value* success = answer->find("success");
  const json::Value* id = answer->find("id");
  const bool accepted = success != nullptr && success->asBool() != nullptr && *success->asBool();
  std::string newID = id != nullptr ? id->text() : std::string();
  if (!accepted || newID.empty()) {
    std::string line = what + "not accepted";
    if (const json::Value* errors = answer->find("errors")) {
      if (std::string why = errorMessageOf(*errors); !why.empty()) line += " (" + why + ")";
    }
    diagnose(line);
    return Error{"the record was not created"};
  }
  return newID;
}

Expected<SalesforceRecord> SalesforceSession::read(std::string_view objectName,
                                                   std::string_view id) {
  const std::string what = "read " + std::string(objectName) + ": ";
  if (id.empty()) {
    diagnose(what + "object id not found");
    return Error{"object id not found"};
  }
  Expected<json::Value> answer = restObject(what, "GET", sobjectURL(objectName, id), std::nullopt);
  if (!answer) return Error{answer.error()};
  return SalesforceRecord{.objectName = std::string(objectName),
                          .fields = std::move(*answer->asObject())};
}

Expected<std::string> SalesforceSession::readText(std::string_view objectName, std::string_view id,
                                                  std::string_view field) {
  const std::string what = "read " + std::string(objectName) + ": ";
  if (id.empty()) {
    diagnose(what + "object id not found");
    return Error{"object id not found"};
  }
  Expected<std::string> answer = rest("GET", sobjectURL(objectName, id), std::nullopt);
  if (!answer) {
    diagnose(what + "sending the request failed: " + answer.error());
    return Error{answer.error()};
  }
  Expected<std::string> text = memberText(*answer, field);
  if (!text) diagnose(what + "decoding the answer failed: " + oneLine(text.error()));
  return text;
}

Expected<std::string> SalesforceSession::update(const SalesforceRecord& record) {
  return update(record.objectName, record.text("Id"), recordBody(record));
}

Expected<std::string> SalesforceSession::update(std::string_view objectName, std::string_view id,
                                                std::string body) {
  const std::string what = "update " + std::string(objectName) + ": ";
  if (id.empty()) {
    diagnose(what + "object id not found");
    return Error{"object id not found"};
  }
  Expected<std::string> answer = rest("PATCH", sobjectURL(objectName, id), std::move(body));
  if (!answer) {
    diagnose(what + "sending the request failed: " + answer.error());
    return Error{answer.error()};
  }
  note(what + std::string(id) + " updated, answer: " + oneLine(*answer));
  return answer;
}

std::string SalesforceSession::sobjectURL(std::string_view objectName, std::string_view id) const {
  // Built again only when the object or the instance (a new sign-in) changes.
  if (sobjectBase_.object != objectName || sobjectBase_.instance != instanceURL_) {
    sobjectBase_ = {.object = std::string(objectName),
                    .instance = instanceURL_,
                    .url = instanceURL_ + "/services/data/v" + apiVersion_ + "/sobjects/" +
                           escapePathSegment(objectName) + "/"};
  }
  return sobjectBase_.url + escapePathSegment(id);
}

std::string originOf(std::string_view url) {
  std::string address = addressForMessage(url);
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0 || schemeEnd + 3 == address.size() ||
      address[schemeEnd + 3] == ':') {
    return {};
  }
  return address;
}

std::string salesforceErrorMessage(std::string_view body) {
  Expected<json::Value> value = json::parse(body);
  return value ? errorMessageOf(*value) : std::string();
}

void SalesforceSession::takeSharedSessionID() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->signIns > signIns_) {
    sessionID_ = shared_->sessionID;
    signIns_ = shared_->signIns;
  }
}

bool SalesforceSession::renewSession(std::string_view method) {
  const std::string line = std::string(method) + " answered with status 401: signing in again";
  const std::string refused = sessionID_;
  if (!shared_) {
    note(line);
    return static_cast<bool>(requestToken(*grant_));
  }
  // One sign-in for the session and its copies: whoever comes second finds the new session id.
  std::lock_guard lock(shared_->mutex);
  if (shared_->sessionID != refused && shared_->signIns > signIns_) {
    sessionID_ = shared_->sessionID;
    signIns_ = shared_->signIns;
    return true;
  }
  note(line);
  if (!requestToken(*grant_)) return false;
  shared_->sessionID = sessionID_;
  shared_->signIns = signIns_;
  return true;
}

SalesforceSession SalesforceSession::through(HttpClient& http) const {
  if (!shared_) {
    shared_ = std::make_shared<SharedSignIn>();
    shared_->sessionID = sessionID_;
    shared_->signIns = signIns_;
  }
  SalesforceSession copy = *this;
  copy.http_ = &http;
  return copy;
}

void SalesforceSession::adopt(const SalesforceSession& copy) {
  if (copy.lastApiUsage_) {
    if (!lastApiUsage_ || copy.lastApiUsage_->used >= lastApiUsage_->used) {
      lastApiUsage_ = copy.lastApiUsage_;
    }
    if (!firstApiUsage_) firstApiUsage_ = copy.firstApiUsage_;
  }
  if (copy.signIns_ > signIns_ && !copy.sessionID_.empty()) {
    sessionID_ = copy.sessionID_;
    signIns_ = copy.signIns_;
  }
}

}  // namespace seatrelay::salesforce::api

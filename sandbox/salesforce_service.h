// The fake Salesforce: the partner SOAP login, the OAuth 2.0 token endpoint, the REST query
// resource with batches and nextRecordsUrl, the sObject create, read, update and describe
// resources of one object and its sObject Collections (create and update of up to 200 records,
// retrieve of up to 2,000, in one request), guarded by the bearer session check and the API
// version. It answers as Salesforce does, error bodies included, so that the client's handling
// of each answer is tested on the real form.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "item_faults.h"
#include "object_fields.h"
#include "router.h"
#include "salesforce_scenario.h"

namespace seatrelay::sandbox {

class SalesforceService {
 public:
  // `baseURL` gives the sandbox's own "scheme://host:port", for the serverUrl of the login
  // answer and the URLs inside answers.
  SalesforceService(SalesforceScenario scenario, std::function<std::string()> baseURL);

  // POST /services/Soap/u/{version} and POST /services/oauth2/token (each also with the "//"
  // that a base URL ending in "/" gives),
  // GET /services/data/v{version}/query?q=..., GET /services/data/v{version}/query/{locator},
  // POST /services/data/v{version}/sobjects/{object}[/],
  // GET /services/data/v{version}/sobjects/{object}/describe,
  // GET and PATCH /services/data/v{version}/sobjects/{object}/{id},
  // POST and PATCH /services/data/v{version}/composite/sobjects[/],
  // GET and POST /services/data/v{version}/composite/sobjects/{object}.
  void addRoutes(Router& router);

  // The records held now, in order of creation, each with its "Id" and "Name".
  std::vector<json::Object> records() const;
  // Replaces the records held, numbering Ids and Names from 1 again (as at the start).
  void setRecords(std::vector<json::Object> records);
  // Records per query answer from now on.
  void setBatchSize(std::int64_t batchSize);
  // Ends the session the latest sign-in handed out, as an expiry or a log-out does: REST
  // requests are answered 401 until the next successful sign-in (SOAP login or OAuth grant).
  void endSessions();
  // The bearer token of the latest sign-in, the only one the REST routes accept (unless the
  // session was ended since): the scenario's sessionId after a SOAP login and before any
  // sign-in, "{sessionId}-{n}" after the n-th OAuth grant.
  std::string latestToken() const;
  // The item faults of collection writes from now on, their record counts started again.
  void setItemFaults(std::vector<ItemFault> faults);
  // Adds an item fault, keeping the counts.
  void addItemFault(ItemFault fault);
  // The org's daily API allocation from now on: `used` calls made of `max` (0: no
  // Sforce-Limit-Info header and no limit); apiUsage() reads them.
  void setApiUsage(std::int64_t used, std::int64_t max);
  std::pair<std::int64_t, std::int64_t> apiUsage() const;

 private:
  void login(const Call& call, httplib::Response& response);
  void token(const Call& call, httplib::Response& response);
  void query(const Call& call, httplib::Response& response);
  void queryMore(const Call& call, httplib::Response& response);
  void create(const Call& call, httplib::Response& response);
  void read(const Call& call, httplib::Response& response);
  void update(const Call& call, httplib::Response& response);
  void describe(const Call& call, httplib::Response& response);
  void createMany(const Call& call, httplib::Response& response);
  void retrieveMany(const Call& call, httplib::Response& response);
  void updateMany(const Call& call, httplib::Response& response);

  // False, with the answer set, when the request lacks the bearer session, names a version
  // that is not served (or, for `collections`, one without the sObject Collections) or, with
  // `withObject`, names another object than the one served.
  bool admitted(const Call& call, httplib::Response& response, bool withObject,
                bool collections = false) const;
  // Counts an admitted REST call against the API allocation and sets its Sforce-Limit-Info;
  // false, with the 403 REQUEST_LIMIT_EXCEEDED answer set, once the allocation is spent.
  bool countCall(httplib::Response& response) const;
  // The answer with one batch of `locator`'s results from `offset` on. Locks held.
  void answerBatch(httplib::Response& response, const std::string& version,
                   const std::string& locator, std::size_t offset);
  // `record` as query, retrieve and read answers write it: "attributes" first, then the fields
  // `names` (nullptr: those it holds), each in its answer form, absent ones null.
  json::Object answerRecord(const json::Object& record, const std::string& version,
                            const std::vector<std::string>* names) const;
  // Adds Id and Name to `fields` and appends it. Locks held.
  json::Object& store(json::Object fields);
  // The first record with this Id, or nullptr. Locks held.
  json::Object* findByID(const std::string& id);

  SalesforceScenario scenario_;
  std::function<std::string()> baseURL_;
  ObjectFields fields_;
  mutable std::mutex mutex_;
  std::vector<json::Object> records_;
  std::unordered_map<std::string, std::size_t> indexByID_;  // Id -> first record with it
  std::uint64_t nextNumber_ = 1;  // for the Id and the Name of the next record
  // Query results kept for their later batches: locator -> all result records.
  std::map<std::string, std::vector<json::Value>> cursors_;
  std::uint64_t nextLocator_ = 1;
  std::string latestToken_;   // the bearer token of the latest sign-in
  std::uint64_t grants_ = 0;  // OAuth grants so far, numbering their tokens
  bool sessionEnded_ = false;
  ItemFaultSet itemFaults_;
  mutable std::int64_t apiUsed_;  // REST calls counted against the allocation
  std::int64_t apiMax_;
};

}  // namespace seatrelay::sandbox

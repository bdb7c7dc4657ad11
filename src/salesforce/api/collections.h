// sObject Collections: up to 200 records of one object created, read or updated in one REST
// request, each record with its own result. A large run writes tens of thousands of records;
// one request per 200 of them spends a fiftieth of the org's daily API calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "salesforce/api/record.h"
#include "salesforce/api/session.h"

namespace seatrelay::salesforce::api {

// The most records Salesforce takes in one collections request or one retrieve.
inline constexpr std::size_t kMaxCollectionRecords = 200;

// One record's outcome in a collections answer.
struct ItemResult {
  bool success = false;
  std::string id;     // the record's Id (a create's new Id)
  std::string error;  // "STATUS_CODE: message" of each error, joined by "; "; empty on success
};

// POST {data}/composite/sobjects with {"allOrNone":false,"records":[...]}, each record written
// as {"attributes":{"type":<object>}, <fields sorted by name>} (the body of a single create
// with its type in front). Precondition: 1 to kMaxCollectionRecords records of one object.
// Yields one result per record, in order; an error when the request fails or the answer is not
// an array of that many results.
Expected<std::vector<ItemResult>> createRecords(SalesforceSession& session,
                                                const std::vector<SalesforceRecord>& records);

// PATCH {data}/composite/sobjects with the records' fields and their "Id", as createRecords.
Expected<std::vector<ItemResult>> updateRecords(SalesforceSession& session,
                                                const std::vector<SalesforceRecord>& records);

// GET {data}/composite/sobjects/{object}?ids=a,b&fields=F,G: one entry per id, in order, empty
// for an id Salesforce does not find. Precondition: 1 to kMaxCollectionRecords ids.
Expected<std::vector<std::optional<SalesforceRecord>>> retrieveRecords(
    SalesforceSession& session, std::string_view objectName, const std::vector<std::string>& ids,
    const std::vector<std::string_view>& fields);

// The body a collections create or update sends.
std::string collectionBody(const std::vector<SalesforceRecord>& records, bool withID);

}  // namespace seatrelay::salesforce::api

// What a run sent, sorted by purpose from the sandbox's request log: the counts the whole-run
// benchmark compares with what the data set demands, and how the run used its connections.
// Both ways of writing are sorted: one record or document a request, and the batches of bulk
// mode (sObject Collections, _bulk) with the records and documents they carry.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "request_log.h"

namespace seatrelay::bench {

struct RequestCounts {
  std::int64_t token = 0;              // POST /as/token.oauth2
  std::int64_t login = 0;              // POST .../services/Soap/u/...
  std::int64_t customerPages = 0;      // GET /endCustomer/details/{page}
  std::int64_t subscriptionPages = 0;  // GET /order/subscriptions/endCustomerIds/{id}/{page}
  std::int64_t queries = 0;            // GET .../query?q=... and .../query/{locator}-{offset}
  std::int64_t updates = 0;            // PATCH .../sobjects/{object}/{id}
  std::int64_t creates = 0;            // POST .../sobjects/{object}/
  std::int64_t readBacks = 0;          // GET .../sobjects/{object}/{id}
  std::int64_t indexWrites = 0;        // PUT /techdata-subs/_doc/{id}
  std::int64_t distinctDocuments = 0;  // distinct ids among the index writes
  std::int64_t collectionCreates = 0;  // POST .../composite/sobjects
  std::int64_t collectionUpdates = 0;  // PATCH .../composite/sobjects
  std::int64_t collectionReads = 0;    // GET .../composite/sobjects/{object}?ids=...
  std::int64_t recordsCreated = 0;     // records carried by the collection creates
  std::int64_t recordsUpdated = 0;     // records carried by the collection updates
  std::int64_t indexBulks = 0;         // POST /_bulk
  std::int64_t bulkDocuments = 0;      // documents carried by the _bulk requests
  std::int64_t teams = 0;              // POST /teams/connector
  std::int64_t other = 0;              // anything else
  // Every request to a Salesforce path (sign-in, query, sObject, sObject Collections): what
  // counts against the org's daily API allowance.
  std::int64_t salesforce = 0;
  std::int64_t connections = 0;  // distinct connections in the log
  // Connections, the last one excepted, that carried fewer than `keepAliveLimit` requests:
  // ones the client left on its own rather than because the server closed them.
  std::int64_t connectionsLeftEarly = 0;

  // Requests that write a licence record, one at a time or in collections.
  std::int64_t licenceWrites() const {
    return updates + creates + collectionCreates + collectionUpdates;
  }
};

// Sorts every entry of `log` (a complete log: no request limit) for the Salesforce object
// `objectName` under the REST path prefix `dataPath` ("/services/data/v51.0/"), given that
// the server closes a kept-alive connection after `keepAliveLimit` requests.
RequestCounts countRequests(const std::vector<sandbox::LoggedRequest>& log,
                            std::string_view dataPath, std::string_view objectName,
                            std::int64_t keepAliveLimit);

}  // namespace seatrelay::bench

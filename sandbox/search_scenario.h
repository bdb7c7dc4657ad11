// The search-index section of a scenario file: the index served, the account and API key it
// accepts, the index privileges that account holds, whether documents are refused as
// Elasticsearch's mapping would refuse them, the request size limit and the faults of single
// _bulk items (format in sandbox/README.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/json.h"

namespace seatrelay::sandbox {

// Elasticsearch's default http.max_content_length: 100mb.
inline constexpr std::size_t kDefaultMaxContentBytes = 100 * 1024 * 1024;

// A _bulk item answered with an error instead of being carried out: the item whose "_id" is
// `id`, or the `nth` item of each _bulk request (1 = the first), or the item that is both.
struct BulkItemFault {
  std::string id;         // empty: any id
  std::uint64_t nth = 0;  // 0: any position
  // How many matching items fail, counted over all requests; 0: every one.
  std::uint64_t times = 0;
  int status = 429;
  std::string type = "es_rejected_execution_exception";
  std::string reason = "rejected execution of primary operation";
};

struct SearchScenario {
  std::string index = "techdata-subs";
  std::string user = "elastic";
  std::string password = "sandbox-password";
  // The encoded API key accepted as "Authorization: ApiKey <apiKey>" beside basic
  // authentication; empty: API keys are refused.
  std::string apiKey;
  // The index privileges the account holds on the index ("all", "write", "index",
  // "create_index", "read"...), as _has_privileges reports them and the routes enforce them.
  std::vector<std::string> privileges{"all"};
  // False: the cluster runs without security, and the _security routes do not exist.
  bool securityApi = true;
  // True (as Elasticsearch does): a document with a value that its field's type cannot index
  // is refused (400). False: it is stored and the value left out of the index, as with
  // ignore_malformed; the mapping grows the same way in both cases.
  bool enforceMapping = true;
  // Largest request body, in bytes; a larger one is answered 413.
  std::size_t maxContentLength = kDefaultMaxContentBytes;
  std::vector<BulkItemFault> itemFaults;
  // The share of _bulk items (0 to 1, spread evenly over the items of every request, a resent
  // item counted anew) refused with 429 es_rejected_execution_exception, as an overloaded
  // cluster refuses them while it carries out the others.
  double rejectedShare = 0;
  // Index templates installed from the start (as by PUT _index_template/<name> with the body),
  // and put back by reset(): a cluster where the template was set up beforehand.
  std::vector<std::pair<std::string, json::Value>> templates;
};

// Reads the "search" member of a scenario file into `out`; the error text, or nothing.
std::optional<std::string> readSearchScenario(const json::Value& value, SearchScenario& out);

}  // namespace seatrelay::sandbox

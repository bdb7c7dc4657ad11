// The fake Elasticsearch 8 cluster with its one index: documents written one by one (PUT, POST
// and _create) or by _bulk and read back, the index's mapping (dynamic mapping, index
// templates), _security/user/_has_privileges, and the cluster's info at "/". Every answer has
// X-Elastic-Product and the Content-Type the client's Accept asks for (plain JSON or the
// compatible-with=8 vendor type); requests need basic authentication or an API key and the
// index privileges of the action; a body over maxContentLength is answered 413.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bulk_request.h"
#include "document_store.h"
#include "index_templates.h"
#include "router.h"
#include "search_index.h"
#include "search_media.h"
#include "search_privileges.h"
#include "search_scenario.h"
#include "search_scroll.h"

namespace seatrelay::sandbox {

// The version the fake cluster reports: that of the client the client tests use.
inline constexpr std::string_view kElasticsearchVersion = "8.19.2";

class SearchService {
 public:
  explicit SearchService(SearchScenario scenario);

  // The routes of sandbox/README.md: /, /{index}, /{index}/_doc, /{index}/_create,
  // /{index}/_mapping, /_bulk, /{index}/_bulk, /{index}/_search, /_search/scroll,
  // /_index_template, /_security/user/_has_privileges.
  void addRoutes(Router& router);

  DocumentStore& documents() { return index_.documents(); }
  const DocumentStore& documents() const { return index_.documents(); }
  SearchIndex& index() { return index_; }
  const SearchIndex& index() const { return index_; }
  IndexTemplates& templates() { return templates_; }

  // The faults of single _bulk items, in force from the scenario on; their counts start again.
  void setItemFaults(std::vector<BulkItemFault> faults);
  void addItemFault(BulkItemFault fault);
  // The share of _bulk items refused with 429 from now on (search.rejectedShare); the items
  // are counted again from 1.
  void setRejectedShare(double share);

  // Deletes the index (documents and mapping) and the templates but the scenario's; the item
  // faults and the rejected share count again.
  void reset();

  // A found document as Elasticsearch's GET answers it, the source spliced in byte for byte:
  // {"_index":..,"_id":..,"_version":..,"_seq_no":..,"_primary_term":1,"found":true,"_source":..}.
  std::string documentJson(const StoredDocument& document) const;

 private:
  using Handler = void (SearchService::*)(const Call&, httplib::Response&);
  // Adds a route whose answer gets the size limit, X-Elastic-Product and the answer's type.
  void route(Router& router, std::string method, const std::string& pattern, Handler handler);
  std::optional<Principal> authenticate(const Call& call, httplib::Response& response) const;
  // Whether `who` holds `privilege`; else answers the 403 of `action`.
  bool permitted(const Principal& who, std::string_view privilege, std::string_view action,
                 std::string_view grantedBy, httplib::Response& response) const;
  // The body's media type when it is JSON (or NDJSON when `ndjson`); else answers 406.
  std::optional<BodyMedia> acceptedBody(const Call& call, bool ndjson,
                                        httplib::Response& response) const;
  std::string generatedID();
  void installScenarioTemplates();

  // search_service.cc: documents.
  void putDocument(const Call& call, httplib::Response& response);
  void postDocument(const Call& call, httplib::Response& response);
  void createDocument(const Call& call, httplib::Response& response);
  void writeDocument(const Call& call, const Principal& who, std::string id,
                     SearchIndex::WriteMode mode, httplib::Response& response);
  void getDocument(const Call& call, httplib::Response& response);
  // search_cluster.cc: the cluster, the index, templates, privileges.
  void info(const Call& call, httplib::Response& response);
  void getIndex(const Call& call, httplib::Response& response);
  void deleteIndex(const Call& call, httplib::Response& response);
  void getMapping(const Call& call, httplib::Response& response);
  void putTemplate(const Call& call, httplib::Response& response);
  void getTemplates(const Call& call, httplib::Response& response);
  void deleteTemplate(const Call& call, httplib::Response& response);
  void hasPrivileges(const Call& call, httplib::Response& response);
  // search_bulk.cc: _bulk.
  void bulk(const Call& call, httplib::Response& response);
  // search_scroll.cc: _search and its scroll.
  void search(const Call& call, httplib::Response& response);
  void scroll(const Call& call, httplib::Response& response);
  void clearScroll(const Call& call, httplib::Response& response);
  // One page of `scroll`'s documents, the search answer of Elasticsearch; advances it.
  json::Value scrollPage(const std::string& scrollID, OpenScroll& scroll);
  json::Object bulkItem(const BulkItem& item, std::size_t position, const Principal& who);
  std::optional<BulkItemFault> itemFault(const BulkItem& item, std::size_t position);

  SearchScenario scenario_;
  IndexTemplates templates_;
  SearchIndex index_;
  std::mutex faultsMutex_;
  std::vector<std::pair<BulkItemFault, std::uint64_t>> itemFaults_;  // with the times fired
  double rejectedShare_ = 0;
  std::uint64_t bulkItems_ = 0;  // _bulk items met since the share was set
  std::atomic<std::uint64_t> generatedIds_{0};
  std::mutex scrollsMutex_;
  std::map<std::string, std::unique_ptr<OpenScroll>> scrolls_;  // by scroll id
  std::uint64_t scrollsOpened_ = 0;
};

}  // namespace seatrelay::sandbox

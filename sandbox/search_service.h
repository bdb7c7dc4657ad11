// The fake Elasticsearch index: PUT and GET of one document by id under basic authentication
// or an API key, answered with Elasticsearch's bodies and statuses (201 created, 200 replaced,
// 401, 404...).
#pragma once

#include <string>

#include "document_store.h"
#include "router.h"
#include "scenario.h"

namespace seatrelay::sandbox {

class SearchService {
 public:
  explicit SearchService(SearchScenario scenario) : scenario_(std::move(scenario)) {}

  // PUT and GET /{index}/_doc/{id}.
  void addRoutes(Router& router);

  DocumentStore& documents() { return documents_; }
  const DocumentStore& documents() const { return documents_; }

  // A found document as Elasticsearch's GET answers it, the source spliced in byte for byte:
  // {"_index":..,"_id":..,"_version":..,"_seq_no":..,"_primary_term":1,"found":true,"_source":..}.
  std::string documentJson(const StoredDocument& document) const;

 private:
  bool authorized(const Call& call, httplib::Response& response) const;
  void put(const Call& call, httplib::Response& response);
  void get(const Call& call, httplib::Response& response) const;

  SearchScenario scenario_;
  DocumentStore documents_;
};

}  // namespace seatrelay::sandbox

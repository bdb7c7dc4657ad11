// The fake Elasticsearch's cluster-level routes: the cluster's info at "/", the index itself
// (GET, DELETE, _mapping), index templates, and _security/user/_has_privileges.
#include "search_service.h"

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kLuceneVersion = "9.12.2";

// The index's settings with the defaults Elasticsearch adds.
json::Object indexSettings(const std::string& index, std::map<std::string, std::string> settings) {
  settings.try_emplace("index.number_of_shards", "1");
  settings.try_emplace("index.number_of_replicas", "1");
  settings["index.provided_name"] = index;
  return settingsJson(settings);
}

}  // namespace

void SearchService::info(const Call& call, httplib::Response& response) {
  if (!authenticate(call, response)) return;
  answerJson(
      response, 200,
      json::Object{{"name", "sandbox-node"},
                   {"cluster_name", "seatrelay-sandbox"},
                   {"cluster_uuid", "c2FuZGJveC1jbHVzdGVy"},
                   {"version", json::Object{{"number", kElasticsearchVersion},
                                            {"build_flavor", "default"},
                                            {"build_type", "docker"},
                                            {"build_hash", "sandbox"},
                                            {"build_date", "2025-08-01T00:00:00.000Z"},
                                            {"build_snapshot", false},
                                            {"lucene_version", kLuceneVersion},
                                            {"minimum_wire_compatibility_version", "7.17.0"},
                                            {"minimum_index_compatibility_version", "7.0.0"}}},
                   {"tagline", "You Know, for Search"}});
}

void SearchService::getIndex(const Call& call, httplib::Response& response) {
  const std::optional<Principal> who = authenticate(call, response);
  if (!who || !permitted(*who, "view_index_metadata", "indices:admin/get",
                         "view_index_metadata,manage,all", response)) {
    return;
  }
  const std::optional<FieldMapping> mapping = index_.mapping();
  if (!mapping) return answerFailure(response, indexNotFound(scenario_.index));
  answerJson(response, 200,
             json::Object{
                 {scenario_.index,
                  json::Object{{"aliases", json::Object{}},
                               {"mappings", mappingJson(*mapping)},
                               {"settings", indexSettings(scenario_.index, index_.settings())}}}});
}

void SearchService::deleteIndex(const Call& call, httplib::Response& response) {
  const std::optional<Principal> who = authenticate(call, response);
  if (!who || !permitted(*who, "delete_index", "indices:admin/delete", "delete_index,manage,all",
                         response)) {
    return;
  }
  if (!index_.exists()) return answerFailure(response, indexNotFound(scenario_.index));
  index_.drop();
  answerJson(response, 200, json::Object{{"acknowledged", true}});
}

void SearchService::getMapping(const Call& call, httplib::Response& response) {
  const std::optional<Principal> who = authenticate(call, response);
  if (!who || !permitted(*who, "view_index_metadata", "indices:admin/mappings/get",
                         "view_index_metadata,manage,all", response)) {
    return;
  }
  const std::optional<FieldMapping> mapping = index_.mapping();
  if (!mapping) return answerFailure(response, indexNotFound(scenario_.index));
  answerJson(response, 200,
             json::Object{{scenario_.index, json::Object{{"mappings", mappingJson(*mapping)}}}});
}

void SearchService::putTemplate(const Call& call, httplib::Response& response) {
  if (!authenticate(call, response) || !acceptedBody(call, false, response)) return;
  const auto body = json::parse(call.request.body);
  if (!body) {
    return answerFailure(response, searchFailure(400, "x_content_parse_exception",
                                                 "[index_template] " + body.error()));
  }
  const bool createOnly = call.request.get_param_value("create") == "true";
  if (auto failure = templates_.put(call.captures[0], *body, createOnly)) {
    return answerFailure(response, *failure);
  }
  answerJson(response, 200, json::Object{{"acknowledged", true}});
}

void SearchService::getTemplates(const Call& call, httplib::Response& response) {
  if (!authenticate(call, response)) return;
  const std::string pattern = call.captures.empty() ? "*" : call.captures[0];
  json::Array found;
  for (const IndexTemplate& indexTemplate : templates_.all()) {
    if (patternMatches(pattern, indexTemplate.name))
      found.emplace_back(templateJson(indexTemplate));
  }
  if (found.empty() && pattern.find('*') == std::string::npos) {
    return answerFailure(response,
                         searchFailure(404, "resource_not_found_exception",
                                       "index template matching [" + pattern + "] not found"));
  }
  answerJson(response, 200, json::Object{{"index_templates", std::move(found)}});
}

void SearchService::deleteTemplate(const Call& call, httplib::Response& response) {
  if (!authenticate(call, response)) return;
  if (!templates_.remove(call.captures[0])) {
    return answerFailure(response,
                         searchFailure(404, "resource_not_found_exception",
                                       "index_template [" + call.captures[0] + "] missing"));
  }
  answerJson(response, 200, json::Object{{"acknowledged", true}});
}

void SearchService::hasPrivileges(const Call& call, httplib::Response& response) {
  if (!scenario_.securityApi) {
    // A cluster without security has no such handler.
    return answerJson(response, 400,
                      json::Object{{"error", "no handler found for uri [" + std::string(call.path) +
                                                 "] and method [" + call.request.method + "]"},
                                   {"status", 400}});
  }
  const std::optional<Principal> who = authenticate(call, response);
  if (!who) return;
  std::optional<json::Value> request;
  if (!call.request.body.empty()) {
    if (!acceptedBody(call, false, response)) return;
    auto parsed = json::parse(call.request.body);
    if (!parsed) {
      return answerFailure(response,
                           searchFailure(400, "x_content_parse_exception", parsed.error()));
    }
    request = std::move(parsed).value();
  }
  PrivilegesAnswer answer = sandbox::hasPrivileges(request ? &*request : nullptr, *who,
                                                   scenario_.index, scenario_.privileges);
  if (answer.failure) return answerFailure(response, *answer.failure);
  answerJson(response, 200, answer.body);
}

}  // namespace seatrelay::sandbox

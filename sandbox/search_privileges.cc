// Index privileges as Elasticsearch 8 names and nests them.
#include "search_privileges.h"

#include <algorithm>

namespace seatrelay::sandbox {
namespace {

constexpr std::string_view kIndexPrivileges[] = {"all",
                                                 "auto_configure",
                                                 "create",
                                                 "create_doc",
                                                 "create_index",
                                                 "cross_cluster_replication",
                                                 "cross_cluster_replication_internal",
                                                 "delete",
                                                 "delete_index",
                                                 "index",
                                                 "maintenance",
                                                 "manage",
                                                 "manage_data_stream_lifecycle",
                                                 "manage_follow_index",
                                                 "manage_ilm",
                                                 "manage_leader_index",
                                                 "monitor",
                                                 "none",
                                                 "read",
                                                 "read_cross_cluster",
                                                 "view_index_metadata",
                                                 "write"};

struct Implied {
  std::string_view privilege;
  std::string_view grantedBy;  // blank-separated, blanks around; "all" grants everything
};
constexpr Implied kImplied[] = {
    {"create_doc", " create_doc create index write "},
    {"create", " create index write "},
    {"index", " index write "},
    {"delete", " delete write "},
    {"view_index_metadata", " view_index_metadata manage "},
    {"monitor", " monitor manage "},
    {"create_index", " create_index manage "},
    {"auto_configure", " auto_configure create_index manage "},
    {"delete_index", " delete_index manage "},
    {"maintenance", " maintenance manage "},
};

bool known(std::string_view privilege) {
  return std::find(std::begin(kIndexPrivileges), std::end(kIndexPrivileges), privilege) !=
         std::end(kIndexPrivileges);
}

std::vector<std::string> strings(const json::Value* value) {
  std::vector<std::string> out;
  if (value == nullptr) return out;
  if (value->asString() != nullptr) out.push_back(value->text());
  if (const json::Array* items = value->asArray()) {
    for (const json::Value& item : *items) out.push_back(item.text());
  }
  return out;
}

void setMember(json::Object& object, const std::string& name, json::Value value) {
  for (auto& [key, member] : object) {
    if (key == name) {
      member = std::move(value);
      return;
    }
  }
  object.emplace_back(name, std::move(value));
}

}  // namespace

bool grants(const std::vector<std::string>& held, std::string_view wanted) {
  for (const std::string& privilege : held) {
    if (privilege == "all" || privilege == wanted) return true;
    for (const Implied& implied : kImplied) {
      if (implied.privilege == wanted &&
          implied.grantedBy.find(" " + privilege + " ") != std::string_view::npos) {
        return true;
      }
    }
  }
  return false;
}

PrivilegesAnswer hasPrivileges(const json::Value* request, const Principal& who,
                               const std::string& index, const std::vector<std::string>& held) {
  PrivilegesAnswer answer;
  bool all = true;
  json::Object cluster;
  json::Object indices;
  json::Object applications;
  if (request != nullptr && request->asObject() == nullptr) {
    answer.failure = searchFailure(400, "parse_exception", "failed to parse privileges check");
    return answer;
  }
  for (const std::string& privilege : strings(request ? request->find("cluster") : nullptr)) {
    cluster.emplace_back(privilege, true);
  }
  const json::Value* wanted = request ? request->find("index") : nullptr;
  for (const json::Value& entry :
       wanted && wanted->asArray() ? *wanted->asArray() : json::Array{}) {
    const std::vector<std::string> privileges = strings(entry.find("privileges"));
    for (const std::string& privilege : privileges) {
      if (!known(privilege)) {
        answer.failure = searchFailure(
            400, "illegal_argument_exception",
            "unknown index privilege [" + privilege +
                "]. a privilege must be either one of the predefined fixed indices privileges "
                "[all,auto_configure,create,create_doc,create_index,cross_cluster_replication,"
                "cross_cluster_replication_internal,delete,delete_index,index,maintenance,manage,"
                "manage_data_stream_lifecycle,manage_follow_index,manage_ilm,manage_leader_index,"
                "monitor,none,read,read_cross_cluster,view_index_metadata,write] or a pattern over "
                "one of the available index actions");
        return answer;
      }
    }
    for (const std::string& name : strings(entry.find("names"))) {
      json::Object result;
      for (const auto& [key, value] : indices) {
        if (key == name && value.asObject() != nullptr) result = *value.asObject();
      }
      for (const std::string& privilege : privileges) {
        const bool granted = name == index && grants(held, privilege);
        all = all && granted;
        setMember(result, privilege, granted);
      }
      setMember(indices, name, std::move(result));
    }
  }
  const json::Value* apps = request ? request->find("application") : nullptr;
  for (const json::Value& entry : apps && apps->asArray() ? *apps->asArray() : json::Array{}) {
    json::Object resources;
    for (const std::string& resource : strings(entry.find("resources"))) {
      json::Object privileges;
      for (const std::string& privilege : strings(entry.find("privileges"))) {
        privileges.emplace_back(privilege, false);
        all = false;
      }
      resources.emplace_back(resource, std::move(privileges));
    }
    applications.emplace_back(entry.find("application") ? entry.find("application")->text() : "",
                              std::move(resources));
  }
  answer.body = json::Object{{"username", who.user},
                             {"has_all_requested", all},
                             {"cluster", std::move(cluster)},
                             {"index", std::move(indices)},
                             {"application", std::move(applications)}};
  return answer;
}

SearchFailure unauthorized(std::string_view action, const Principal& who, const std::string& index,
                           std::string_view grantedBy) {
  const std::string subject = who.apiKeyID.empty()
                                  ? "user [" + who.user + "] with effective roles [sandbox]"
                                  : "API key id [" + who.apiKeyID + "] of user [" + who.user + "]";
  return searchFailure(403, "security_exception",
                       "action [" + std::string(action) + "] is unauthorized for " + subject +
                           " on indices [" + index +
                           "], this action is granted by the index privileges [" +
                           std::string(grantedBy) + "]");
}

}  // namespace seatrelay::sandbox

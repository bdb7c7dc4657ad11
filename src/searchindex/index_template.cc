// Installing the template: one PUT, then one read of the index's mapping to tell the operator
// whether an existing index still has the types of its first documents.
#include "searchindex/index_template.h"

#include "embedded_index_template.h"
#include "platform/json.h"

namespace seatrelay::searchindex {
namespace {

// Elasticsearch's reason for a refusal ({"error":{"type":..,"reason":..}}), or the empty text.
std::string reasonOf(std::string_view body) {
  const auto answer = json::parse(body);
  const json::Value* error = answer ? answer->find("error") : nullptr;
  if (error == nullptr) return {};
  std::string reason;
  if (const json::Value* type = error->find("type")) reason = type->text();
  if (const json::Value* text = error->find("reason"); text != nullptr && !text->text().empty()) {
    reason += (reason.empty() ? "" : ": ") + text->text();
  }
  return reason;
}

}  // namespace

std::string_view indexTemplate() { return embedded::kIndexTemplate; }

std::string indexTemplateFor(std::string_view index) {
  if (index == kIndexName) return std::string(indexTemplate());
  auto parsed = json::parse(indexTemplate());
  json::Object* members = parsed ? parsed->asObject() : nullptr;
  if (members == nullptr) return std::string(indexTemplate());  // the build checks it parses
  for (auto& [name, value] : *members) {
    if (name == "index_patterns") value = json::Array{json::Value(index)};
  }
  return json::write(*parsed);
}

platform::Expected<TemplateInstalled> installIndexTemplate(platform::HttpClient& http,
                                                           const IndexTarget& target) {
  const auto put = http.send(
      {.method = "PUT",
       .url = target.url + "/_index_template/" + target.index,
       .headers = {{"Authorization", target.authorization}, {"Content-Type", "application/json"}},
       .body = indexTemplateFor(target.index),
       .repeat = platform::Repeat::Safe,
       .purpose = "the index template"});
  if (!put) return platform::Error{put.error()};
  if (put->status < 200 || put->status > 299) {
    std::string error = "the template was refused with status " + std::to_string(put->status);
    if (std::string reason = reasonOf(put->body); !reason.empty()) error += " (" + reason + ")";
    return platform::Error{error};
  }
  const auto mapping = http.send({.method = "GET",
                                  .url = target.url + "/" + target.index + "/_mapping",
                                  .headers = {{"Authorization", target.authorization}},
                                  .purpose = "the index mapping"});
  return TemplateInstalled{.name = target.index, .indexExists = mapping && mapping->status == 200};
}

}  // namespace seatrelay::searchindex

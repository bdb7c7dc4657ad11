// Collections requests over the session's REST form (so a 401 renews an OAuth session as for
// any request), and the reading of their per-record results.
#include "salesforce/api/collections.h"

#include "platform/encoding.h"
#include "platform/json.h"

namespace seatrelay::salesforce::api {
namespace {

// One element of a collections answer: {"id":..,"success":..,"errors":[{"statusCode","message"}]}.
ItemResult itemOf(const json::Value& element) {
  ItemResult item;
  if (const json::Value* id = element.find("id")) item.id = id->text();
  const json::Value* success = element.find("success");
  item.success = success != nullptr && success->asBool() != nullptr && *success->asBool();
  if (const json::Value* errors = element.find("errors")) {
    item.error = salesforceErrorMessage(json::write(*errors));
  }
  if (!item.success && item.error.empty()) item.error = "not accepted";
  return item;
}

Expected<std::vector<ItemResult>> sendCollection(SalesforceSession& session,
                                                 std::string_view method,
                                                 const std::vector<SalesforceRecord>& records,
                                                 bool withID) {
  Expected<std::string> body = session.rest(method, session.dataURL() + "/composite/sobjects",
                                            collectionBody(records, withID));
  if (!body) return Error{body.error()};
  Expected<json::Value> answer = json::parse(*body);
  if (!answer) return Error{"the collections answer is not JSON: " + answer.error()};
  const json::Array* elements = answer->asArray();
  if (elements == nullptr || elements->size() != records.size()) {
    return Error{"the collections answer does not hold one result per record"};
  }
  std::vector<ItemResult> results;
  results.reserve(elements->size());
  for (const json::Value& element : *elements) results.push_back(itemOf(element));
  return results;
}

}  // namespace

std::string collectionBody(const std::vector<SalesforceRecord>& records, bool withID) {
  std::string body = R"({"allOrNone":false,"records":[)";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) body += ',';
    const std::string fields = recordBody(records[i]);  // "{...}", sorted, without Id
    body += R"({"attributes":{"type":)";
    json::appendString(body, records[i].objectName);
    body += '}';
    if (withID) {
      body += R"(,"Id":)";
      json::appendString(body, records[i].text("Id"));
    }
    if (fields.size() > 2) body.append(",").append(fields, 1, fields.size() - 2);
    body += '}';
  }
  return body + "]}";
}

Expected<std::vector<ItemResult>> createRecords(SalesforceSession& session,
                                                const std::vector<SalesforceRecord>& records) {
  return sendCollection(session, "POST", records, /*withId=*/false);
}

Expected<std::vector<ItemResult>> updateRecords(SalesforceSession& session,
                                                const std::vector<SalesforceRecord>& records) {
  return sendCollection(session, "PATCH", records, /*withId=*/true);
}

Expected<std::vector<std::optional<SalesforceRecord>>> retrieveRecords(
    SalesforceSession& session, std::string_view objectName, const std::vector<std::string>& ids,
    const std::vector<std::string_view>& fields) {
  std::string url = session.dataURL() + "/composite/sobjects/" +
                    platform::escapePathSegment(objectName) + "?ids=";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) url += ',';
    url += platform::escapePathSegment(ids[i]);
  }
  url += "&fields=";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) url += ',';
    url += platform::escapePathSegment(fields[i]);
  }
  Expected<std::string> body = session.rest("GET", url, std::nullopt);
  if (!body) return Error{body.error()};
  Expected<json::Value> answer = json::parse(*body);
  if (!answer) return Error{"the retrieve answer is not JSON: " + answer.error()};
  const json::Array* elements = answer->asArray();
  if (elements == nullptr || elements->size() != ids.size()) {
    return Error{"the retrieve answer does not hold one entry per id"};
  }
  std::vector<std::optional<SalesforceRecord>> records;
  for (const json::Value& element : *elements) {
    if (const json::Object* values = element.asObject()) {
      records.push_back(SalesforceRecord{.objectName = std::string(objectName), .fields = *values});
    } else {
      records.push_back(std::nullopt);
    }
  }
  return records;
}

}  // namespace seatrelay::salesforce::api

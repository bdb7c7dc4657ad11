// The plain-text read-out of the request log. Each logged request is sorted by its raw path
// into the service it reached; documents, licence records (one row per record of an sObject
// Collections write) and Teams messages are described from the bodies sent, the Salesforce Ids
// and Names from the records the sandbox holds.
#include "summary.h"

#include "router.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bulk_request.h"
#include "codec.h"
#include "server.h"

namespace seatrelay::sandbox {
namespace {

using Row = std::vector<std::string>;

std::string decoded(std::string_view segment) {
  const auto text = percentDecode(segment);
  return text ? *text : std::string(segment);
}

std::string orDash(std::string text) { return text.empty() ? "-" : text; }

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Characters of UTF-8 text (continuation bytes not counted), to align columns.
std::size_t widthOf(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// `rows` as columns two blanks apart, each line indented by two blanks; a table with only
// its heading row is left out.
void appendTable(std::string& out, const std::vector<Row>& rows) {
  if (rows.size() < 2) return;
  std::vector<std::size_t> widths;
  for (const Row& row : rows) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], widthOf(row[i]));
  }
  for (const Row& row : rows) {
    std::string line = "  ";
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line.append(widths[i] - widthOf(row[i]) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + '\n';
  }
}

std::string fieldText(const json::Object& record, std::string_view name) {
  for (const auto& [field, value] : record) {
    if (field == name) return value.text();
  }
  return {};
}

std::string memberText(const json::Value& value, std::string_view name) {
  const json::Value* member = value.find(name);
  return member == nullptr ? std::string() : member->text();
}

Row documentRow(std::string id, const std::string& body, std::string fault) {
  const auto document = json::parse(body);
  if (!document || document->asObject() == nullptr) {
    return {std::move(id), "(not a JSON object)", "", "", std::move(fault)};
  }
  return {std::move(id), orDash(memberText(*document, "vendorName")),
          orDash(memberText(*document, "sf_id")), orDash(memberText(*document, "sf_name")),
          std::move(fault)};
}

// The Id and Name of every record held under the ExternalId__c of `fields`, joined by ", ".
Row createdRow(const std::vector<json::Object>& records, const json::Value& fields,
               std::string fault) {
  const std::string externalID = memberText(fields, "ExternalId__c");
  std::string ids;
  std::string names;
  for (const json::Object& record : records) {
    if (externalID.empty() || fieldText(record, "ExternalId__c") != externalID) continue;
    if (!ids.empty()) {
      ids += ", ";
      names += ", ";
    }
    ids += fieldText(record, "Id");
    names += fieldText(record, "Name");
  }
  return {"created", orDash(externalID), orDash(ids), orDash(names), std::move(fault)};
}

Row updatedRow(const std::vector<json::Object>& records, std::string id, std::string fault) {
  const auto record = std::find_if(records.begin(), records.end(),
                                   [&](const json::Object& r) { return fieldText(r, "Id") == id; });
  if (record == records.end()) return {"updated", "-", std::move(id), "-", std::move(fault)};
  return {"updated", orDash(fieldText(*record, "ExternalId__c")), std::move(id),
          orDash(fieldText(*record, "Name")), std::move(fault)};
}

// The records of an sObject Collections write body; none when it has no such array.
json::Array collectionRecords(const std::string& body) {
  const auto parsed = json::parse(body);
  const json::Value* records = parsed ? parsed->find("records") : nullptr;
  return records != nullptr && records->asArray() != nullptr ? *records->asArray() : json::Array{};
}

// The Id an sObject Collections update names for `record` (any letter case of "Id").
std::string collectionID(const json::Value& record) {
  for (const char* name : {"Id", "id", "ID", "iD"}) {
    if (const json::Value* id = record.find(name)) return id->text();
  }
  return {};
}

void appendLine(std::string& text, const std::string& line) {
  if (!text.empty()) text += '\n';
  text += line;
}

// The title and the readable text of a connector message, or of a workflow message's
// Adaptive Cards (the first TextBlock is the title; later ones and each fact are lines).
std::pair<std::string, std::string> titleAndText(const json::Value& message) {
  std::string title = memberText(message, "title");
  std::string text =
      readableHtml(memberText(message, message.find("text") != nullptr ? "text" : "summary"));
  const json::Value* attachments = message.find("attachments");
  if (attachments == nullptr || attachments->asArray() == nullptr) return {title, text};
  for (const json::Value& attachment : *attachments->asArray()) {
    const json::Value* content = attachment.find("content");
    const json::Value* blocks = content == nullptr ? nullptr : content->find("body");
    if (blocks == nullptr || blocks->asArray() == nullptr) continue;
    for (const json::Value& block : *blocks->asArray()) {
      if (memberText(block, "type") == "TextBlock") {
        if (title.empty()) {
          title = memberText(block, "text");
        } else {
          appendLine(text, memberText(block, "text"));
        }
      }
      const json::Value* facts = block.find("facts");
      if (facts == nullptr || facts->asArray() == nullptr) continue;
      for (const json::Value& fact : *facts->asArray()) {
        appendLine(text, memberText(fact, "title") + " : " + memberText(fact, "value"));
      }
    }
  }
  return {title, text};
}

// The lines of one Teams message: the request, its title, its text.
std::string teamsMessage(std::string_view path, const std::string& body, const std::string& fault) {
  std::string out = "  POST " + std::string(path) + (fault.empty() ? "" : "  " + fault) + '\n';
  const auto message = json::parse(body);
  if (!message || message->asObject() == nullptr) return out + "    body: " + body + '\n';
  const auto [title, text] = titleAndText(*message);
  out += "    title: " + title + '\n';
  const char* label = "    text:  ";
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += label + text.substr(start, end - start) + '\n';
    label = "           ";
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string readableHtml(std::string_view html) {
  std::string out;
  while (!html.empty()) {
    const std::size_t open = html.find('<');
    const std::size_t close = open == std::string_view::npos ? open : html.find('>', open);
    if (close == std::string_view::npos) {
      out += html;
      break;
    }
    out += html.substr(0, open);
    std::string tag(html.substr(open + 1, close - open - 1));
    std::erase(tag, ' ');
    std::transform(tag.begin(), tag.end(), tag.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (tag == "br" || tag == "br/" || tag == "/br") out += '\n';
    html.remove_prefix(close + 1);
  }
  return out;
}

std::string requestSummary(Sandbox& sandbox, std::uint64_t since) {
  const std::string& index = sandbox.scenario().search.index;
  const std::string& object = sandbox.scenario().salesforce.objectName;
  const std::vector<json::Object> records = sandbox.salesforce().records();
  std::vector<Row> documents{{"id", "vendor", "sf_id", "sf_name", ""}};
  std::vector<Row> licences{{"action", "ExternalId__c", "Id", "Name", ""}};
  std::size_t tokens = 0, customerPages = 0, subscriptionPages = 0, logins = 0, queries = 0;
  std::size_t created = 0, updated = 0, messages = 0, bulkRequests = 0;
  std::uint64_t first = 0, last = 0;
  std::string teams;
  for (const LoggedRequest& request : sandbox.requests().entries()) {
    if (request.sequence <= since) continue;
    if (first == 0) first = request.sequence;
    last = request.sequence;
    const std::string_view path = rawPath(request.target);
    const std::vector<std::string_view> s = splitPath(path);
    const std::string& method = request.method;
    std::string fault = request.fault.empty() ? "" : "[fault: " + request.fault + "]";
    const bool sobject = s.size() >= 5 && s[0] == "services" && s[1] == "data" &&
                         s[3] == "sobjects" && s[4] == object;
    const bool collection = (s.size() == 5 || (s.size() == 6 && s[5].empty())) &&
                            s[0] == "services" && s[1] == "data" && s[3] == "composite" &&
                            s[4] == "sobjects";
    if (method == "POST" && path == "/as/token.oauth2") {
      ++tokens;
    } else if (method == "GET" && s.size() == 3 && s[0] == "endCustomer") {
      ++customerPages;
    } else if (method == "GET" && s.size() == 5 && s[0] == "order") {
      ++subscriptionPages;
    } else if (method == "POST" && (path.find("/services/Soap/u/") != std::string_view::npos ||
                                    path.ends_with("/services/oauth2/token"))) {
      ++logins;
    } else if (method == "GET" && s.size() >= 4 && s[0] == "services" && s[3] == "query") {
      ++queries;
    } else if (method == "PUT" && s.size() == 3 && s[0] == index && s[1] == "_doc") {
      documents.push_back(documentRow(decoded(s[2]), request.body, std::move(fault)));
    } else if ((method == "POST" || method == "PUT") &&
               (path == "/_bulk" || (s.size() == 2 && s[0] == index && s[1] == "_bulk"))) {
      ++bulkRequests;
      for (const BulkItem& item : parseBulk(request.body, s.size() == 2 ? index : "").items) {
        const bool writes = item.action == BulkAction::Index || item.action == BulkAction::Create;
        if (!writes || item.index != index) continue;
        documents.push_back(documentRow(item.id.value_or("-"), item.source, fault));
      }
    } else if (method == "POST" && sobject && (s.size() == 5 || (s.size() == 6 && s[5].empty()))) {
      ++created;
      const auto fields = json::parse(request.body);
      licences.push_back(createdRow(records, fields ? *fields : json::Value(), std::move(fault)));
    } else if (method == "PATCH" && sobject && s.size() == 6) {
      ++updated;
      licences.push_back(updatedRow(records, decoded(s[5]), std::move(fault)));
    } else if (method == "POST" && collection) {
      for (const json::Value& record : collectionRecords(request.body)) {
        ++created;
        licences.push_back(createdRow(records, record, fault));
      }
    } else if (method == "PATCH" && collection) {
      for (const json::Value& record : collectionRecords(request.body)) {
        ++updated;
        licences.push_back(updatedRow(records, collectionID(record), fault));
      }
    } else if (method == "POST" && (path == "/teams/connector" || path == "/teams/workflow" ||
                                    path == "/teams/workflow-tenant")) {
      ++messages;
      teams += teamsMessage(path, request.body, fault);
    }
  }

  std::string out =
      first == 0 ? "No request after number " + std::to_string(since) + "\n"
                 : "Requests " + std::to_string(first) + " to " + std::to_string(last) + "\n";
  out += "\nTech Data: " + counted(tokens, "token request", "token requests") + ", " +
         counted(customerPages, "end-customer page", "end-customer pages") + ", " +
         counted(subscriptionPages, "subscription page", "subscription pages") + "\n";
  out += "\nSearch index \"" + index +
         "\": " + counted(documents.size() - 1, "document written", "documents written");
  if (bulkRequests > 0)
    out += " (" + counted(bulkRequests, "_bulk request", "_bulk requests") + ")";
  out += "\n";
  appendTable(out, documents);
  out += "\nSalesforce \"" + object + "\": " + counted(logins, "login", "logins") + ", " +
         counted(queries, "query", "queries") + ", " +
         counted(created, "record created", "records created") + ", " + std::to_string(updated) +
         " updated\n";
  appendTable(out, licences);
  out += "\nTeams: " + counted(messages, "message posted", "messages posted") + "\n" + teams;
  return out;
}

}  // namespace seatrelay::sandbox

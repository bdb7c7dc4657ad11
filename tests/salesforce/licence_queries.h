// Test helpers over the program's record-by-record query: every record of an answer held in a
// list, and the walk through a list whose first match the licence index must give.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "salesforce/licences.h"

namespace seatrelay::testing {

using salesforce::licenceQuery;
using salesforce::Record;
using salesforce::Session;
using salesforce::sfRequest;

// Every record `query` answers, in order; nullopt (after sfRequest's error line) when it failed.
inline std::optional<std::vector<Record>> requestAll(Session& session, std::string_view query) {
  std::vector<Record> records;
  if (!sfRequest(session, query, [&](Record& record) { records.push_back(std::move(record)); })) {
    return std::nullopt;
  }
  return records;
}

// The licence records of `Table` as the licence query reads them (without the mapped fields).
inline std::optional<std::vector<Record>> licencesOf(Session& session, std::string_view Table) {
  return requestAll(session, licenceQuery(Table, false));
}

// The first record of `db` whose ExternalId__c, read as text, equals `ExternalID` byte for byte;
// nullptr when none does.
inline const Record* walkToExternalID(const std::vector<Record>& db, std::string_view ExternalID) {
  for (const Record& record : db) {
    if (record.text("ExternalId__c") == ExternalID) return &record;
  }
  return nullptr;
}

}  // namespace seatrelay::testing

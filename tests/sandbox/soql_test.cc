// The SOQL forms the fake Salesforce serves, read from literal queries.
#include "soql.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace seatrelay::sandbox {
namespace {

TEST(ParseSoql, ReadsSelectFieldsFromObjectAndNothingElse) {
  const struct {
    const char* query;
    std::optional<std::vector<std::string>> fields;
    const char* object;
    std::vector<std::size_t> offsets;  // where each field starts in the query text
    std::optional<std::size_t> limit = std::nullopt;
  } cases[] = {
      {"SELECT Id, ExternalId__c FROM Licence__c",
       std::vector<std::string>{"Id", "ExternalId__c"},
       "Licence__c",
       {7, 11}},
      {"  select Id ,Name  from Licence__c  ",
       std::vector<std::string>{"Id", "Name"},
       "Licence__c",
       {9, 13}},
      {"SELECT Id FROM Licence__c LIMIT 1", std::vector<std::string>{"Id"}, "Licence__c", {7}, 1},
      {"SELECT Id FROM Licence__c limit 20 ",
       std::vector<std::string>{"Id"},
       "Licence__c",
       {7},
       20},
      {"SELECT Id FROM Licence__c LIMIT x", std::nullopt, "", {}},
      {"SELECT Id FROM Licence__c WHERE Name = 'x'", std::nullopt, "", {}},
      {"SELECT Id,, Name FROM Licence__c", std::nullopt, "", {}},
      {"SELECT FROM Licence__c", std::nullopt, "", {}},
      {"SELECT Id FROM", std::nullopt, "", {}},
      {"DELETE Licence__c", std::nullopt, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const std::optional<Soql> soql = parseSoql(c.query);
    ASSERT_EQ(soql.has_value(), c.fields.has_value());
    if (!soql) continue;
    EXPECT_EQ(soql->fields, *c.fields);
    EXPECT_EQ(soql->object, c.object);
    EXPECT_EQ(soql->offsets, c.offsets);
    EXPECT_EQ(soql->limit, c.limit);
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

// The SOQL text's escape for the query resource.
#include "salesforce/api/query_text.h"

#include <gtest/gtest.h>

#include <string>

namespace seatrelay::salesforce::api {
namespace {

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(EscapeQueryText, EscapesTheLicenceQuery) {
  EXPECT_EQ(
      escapeQueryText("SELECT Name, Id, ExternalId__c, Compte__c FROM Licence_Microsoft_365__c"),
      "SELECT%20Name%2C%20Id%2C%20ExternalId__c%2C%20Compte__c%20FROM%20"
      "Licence_Microsoft_365__c");
}

TEST(EscapeQueryText, KeepsItsOwnSetAndEscapesTheRest) {
  const TextCase cases[] = {
      {"empty", "", ""},
      {"kept characters", "AZaz09-_.~$&+:=@", "AZaz09-_.~$&+:=@"},
      {"blank never plus", "a b", "a%20b"},
      {"comma slash apostrophe", ",/'", "%2C%2F%27"},
      {"question hash percent", "?#%", "%3F%23%25"},
      {"quotes and brackets", "\"()<>", "%22%28%29%3C%3E"},
      {"where clause", "WHERE Name = 'x'", "WHERE%20Name%20=%20%27x%27"},
      {"utf-8 e acute", "\xC3\xA9", "%C3%A9"},
      {"control bytes", std::string("\x00\t\n", 3), "%00%09%0A"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escapeQueryText(c.input), c.expected);
  }
}

}  // namespace
}  // namespace seatrelay::salesforce::api

// Index names as the create index API takes them: each rule refuses what it names, and names
// an operator would choose for a tenant pass.
#include "searchindex/index_name.h"

#include <gtest/gtest.h>

namespace seatrelay::searchindex {
namespace {

TEST(IndexName, EachRuleRefusesWhatItNames) {
  const std::string characters = "must not hold \\ / * ? \" < > | , # : or a space";
  const struct {
    const char* name;
    std::string index;
    std::optional<std::string> problem;
  } cases[] = {
      {"the default", "techdata-subs", std::nullopt},
      {"a tenant's", "techdata-subs-eu.2", std::nullopt},
      {"a dot inside or first", ".techdata", std::nullopt},
      {"UTF-8 letters", "abonnés", std::nullopt},
      {"255 bytes", std::string(255, 'a'), std::nullopt},
      {"empty", "", "must not be empty"},
      {"upper case", "Techdata-subs", "must be lower case"},
      {"a space", "techdata subs", characters},
      {"a slash", "techdata/subs", characters},
      {"a colon", "eu:subs", characters},
      {"a comma", "a,b", characters},
      {"a hash", "a#b", characters},
      {"a star", "subs-*", characters},
      {"a leading hyphen", "-subs", "must not start with -, _ or +"},
      {"a leading underscore", "_all", "must not start with -, _ or +"},
      {"a leading plus", "+subs", "must not start with -, _ or +"},
      {"a dot", ".", "must not be . or .."},
      {"two dots", "..", "must not be . or .."},
      {"256 bytes", std::string(256, 'a'), "must be at most 255 bytes long"},
      {"bytes, not characters", std::string(250, 'a') + "ééé", "must be at most 255 bytes long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(indexNameProblem(c.index), c.problem);
  }
}

}  // namespace
}  // namespace seatrelay::searchindex

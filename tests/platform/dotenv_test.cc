// The `.env` reader: parse() on literal texts, one named row per rule or edge case, then load()
// against real files with the touched environment variables saved and restored.
#include "platform/dotenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_entry.h"
#include "fuzz_inputs.h"

namespace seatrelay::platform::dotenv {
namespace {

struct ParseCase {
  const char* name;
  std::string content;
  std::optional<Entries> expected;  // nullopt: the whole file is invalid
};

void expectParses(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.content), c.expected);
  }
}

TEST(DotenvParse, SkipsCommentsAndCutsInlineComments) {
  expectParses({
      {"blank, tab-only and comment lines", "# top\n\n  \t \n   # A=0\nA=1\n", Entries{{"A", "1"}}},
      {"hash in a bare value starts a comment", "KEY=a#b", Entries{{"KEY", "a"}}},
      {"hash inside single quotes stays", "KEY='a#b' # note", Entries{{"KEY", "a#b"}}},
      {"hash inside double quotes stays", "KEY=\"a # b\" # note", Entries{{"KEY", "a # b"}}},
      {"lone quote in the comment keeps it", "A=1 # it's", Entries{{"A", "1 # it's"}}},
      {"comment hiding the separator", "A#=1\n", std::nullopt},
      {"empty text", "", Entries{}},
  });
}

TEST(DotenvParse, SplitsKeyAndValue) {
  expectParses({
      {"export prefix and spaces around", "export KEY = 'x y'", Entries{{"KEY", "x y"}}},
      {"export glued to the key", "exportFOO=1", Entries{{"FOO", "1"}}},
      {"only lower-case export is removed", "Export A=1", Entries{{"Export A", "1"}}},
      {"colon before any equals", "NAME: https://host:8080/x",
       Entries{{"NAME", "https://host:8080/x"}}},
      {"colon before equals keeps the equals", "A:b=c", Entries{{"A", "b=c"}}},
      {"equals before colon", "URL=https://h:1/a=b", Entries{{"URL", "https://h:1/a=b"}}},
      {"spaces trimmed, tabs kept", "  A  =  \tv w\t  ", Entries{{"A", "\tv w\t"}}},
      {"tab before the key stays in it", "\tA=1", Entries{{"\tA", "1"}}},
      {"empty value", "A=\nB=  ", Entries{{"A", ""}, {"B", ""}}},
      {"line without separator", "A=1\nJUST TEXT\nB=2\n", std::nullopt},
  });
}

TEST(DotenvParse, UnquotesAndUnescapes) {
  expectParses({
      {"single quotes are literal", "A=1\nB='x\\ty\\n${A}'",
       Entries{{"A", "1"}, {"B", "x\\ty\\n${A}"}}},
      {"double-quoted \\t gives t", "A=\"x\\ty\"", Entries{{"A", "xty"}}},
      {"double-quoted \\n and \\r", "A=\"x\\ny\\rz\"", Entries{{"A", "x\ny\rz"}}},
      {"double backslash before n", "A=\"a\\\\nb\"", Entries{{"A", "a\\nb"}}},
      {"backslash at the very end stays", "A=\"end\\\"", Entries{{"A", "end\\"}}},
      {"escaped dollar in double quotes", "A=1\nB=\"\\$A\"", Entries{{"A", "1"}, {"B", "$A"}}},
      {"values under two bytes untouched", "A=$\nB='\nC=\"",
       Entries{{"A", "$"}, {"B", "'"}, {"C", "\""}}},
      {"mismatched quotes stay", "A='x\"", Entries{{"A", "'x\""}}},
      {"quotes keep inner spaces", "A=\"  x  \"", Entries{{"A", "  x  "}}},
  });
}

TEST(DotenvParse, ExpandsNamesFromEarlierLinesOnly) {
  // PATH is set in every test environment; the file reader must still not see it.
  ASSERT_NE(std::getenv("PATH"), nullptr);
  expectParses({
      {"braced reference", "A=1\nB=${A}-x", Entries{{"A", "1"}, {"B", "1-x"}}},
      {"braced reference in double quotes", "A=1\nB=\"${A}-x\"", Entries{{"A", "1"}, {"B", "1-x"}}},
      {"bare reference takes the longest name", "A=1\nB=$A/$AB", Entries{{"A", "1"}, {"B", "1/"}}},
      {"undefined name is empty despite the environment", "B=[$PATH]", Entries{{"B", "[]"}}},
      {"later line is not yet defined", "B=$A\nA=1", Entries{{"B", ""}, {"A", "1"}}},
      {"last line wins, in first-seen order", "A=1\nB=2\nA=3", Entries{{"A", "3"}, {"B", "2"}}},
      {"repeat uses the value up to its line", "A=1\nB=$A\nA=${A}2\nC=$A",
       Entries{{"A", "12"}, {"B", "1"}, {"C", "12"}}},
      {"escaped dollar stays", "A=1\nB=\\$A \\${A}", Entries{{"A", "1"}, {"B", "$A ${A}"}}},
      {"dollar-parenthesis stays literal", "A=1\nB=$(A)", Entries{{"A", "1"}, {"B", "$(A)"}}},
      {"opening brace alone", "A=1\nB=${A/x", Entries{{"A", "1"}, {"B", "1/x"}}},
      {"closing brace alone", "A=1\nB=$A}x", Entries{{"A", "1"}, {"B", "1x"}}},
      {"tokens without a name stay", "B=$a $ ${} cost$", Entries{{"B", "$a $ ${} cost$"}}},
  });
}

TEST(DotenvParse, ReadsCrLfLikeLf) {
  expectParses({
      {"CRLF lines", "A=1\r\nB=\"x\"\r\n# c\r\n\r\n", Entries{{"A", "1"}, {"B", "x"}}},
      {"CR ending the last line", "A=1\r\nB=2\r", Entries{{"A", "1"}, {"B", "2"}}},
      {"CR inside a line stays", "A=x\ry\n", Entries{{"A", "x\ry"}}},
  });
}

TEST(DotenvParse, LimitsLineLengthLineEndIncluded) {
  const auto lineOf = [](std::size_t bytes) { return "A=" + std::string(bytes - 2, 'x'); };
  const std::string longest = lineOf(kMaxLineBytes - 1);
  const std::string tooLong = lineOf(kMaxLineBytes);
  const Entries fits{{"A", longest.substr(2)}};
  expectParses({
      {"longest line with newline", longest + "\nB=1\n",
       Entries{{"A", longest.substr(2)}, {"B", "1"}}},
      {"longest line at the end", longest, fits},
      {"one byte more with newline", tooLong + "\n", std::nullopt},
      {"one byte more at the end", "B=1\n" + tooLong, std::nullopt},
      {"CR counts as a byte of the line", lineOf(kMaxLineBytes - 1) + "\r\n", std::nullopt},
      {"long line among comments", "# c\n#" + std::string(kMaxLineBytes, 'x') + "\nA=1",
       std::nullopt},
  });
}

TEST(DotenvParse, RefusesRunawayExpansion) {
  std::string doubling = "A0=" + std::string(1000, 'x') + "\n";
  for (int i = 1; i <= 40; ++i) {
    const std::string previous = std::to_string(i - 1);
    doubling.append("A").append(std::to_string(i)).append("=$A").append(previous);
    doubling.append("$A").append(previous).append("\n");
  }
  EXPECT_EQ(parse(doubling), std::nullopt);

  // Copies add up over the whole file: exactly the limit passes, one byte more fails.
  const std::string value(kMaxExpandedBytes / 32, 'x');
  std::string copies;
  for (int i = 0; i < 32; ++i) copies += "$V";
  const std::string atLimit = "V=" + value + "\nA=" + copies + "\n";
  const auto entries = parse(atLimit);
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ((*entries)[1].second.size(), kMaxExpandedBytes);
  EXPECT_EQ(parse(atLimit + "B=${V}\n"), std::nullopt);
  EXPECT_EQ(parse(atLimit + "B=x\nC=$B\n"), std::nullopt);
}

class DotenvLoadTest : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"SEATRELAY_DOTENV_A", "SEATRELAY_DOTENV_B",
                                           "SEATRELAY_DOTENV_C"};

  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      ::unsetenv(name);
    }
  }

  void TearDown() override {
    for (const char* name : kNames) {
      const auto found = saved_.find(name);
      if (found != saved_.end()) {
        ::setenv(name, found->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    std::filesystem::remove(path_);
  }

  void writeFile(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }

  static std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }

  std::string path_ = (std::filesystem::path(::testing::TempDir()) /
                       ("seatrelay_dotenv_" + std::to_string(::getpid()) + ".env"))
                          .string();
  std::map<std::string, std::string> saved_;
};

TEST_F(DotenvLoadTest, SetsOnlyWhatTheEnvironmentLacks) {
  ::setenv("SEATRELAY_DOTENV_A", "from-env", 1);
  ::setenv("SEATRELAY_DOTENV_B", "", 1);
  writeFile(
      "SEATRELAY_DOTENV_A=file\nSEATRELAY_DOTENV_B=file\n"
      "SEATRELAY_DOTENV_C=\"${SEATRELAY_DOTENV_A}-c\"\n");
  EXPECT_TRUE(load(path_));
  EXPECT_EQ(env("SEATRELAY_DOTENV_A"), "from-env");
  EXPECT_EQ(env("SEATRELAY_DOTENV_B"), "");
  EXPECT_EQ(env("SEATRELAY_DOTENV_C"), "file-c");
}

TEST_F(DotenvLoadTest, SetsNothingWhenAnyLineIsFaulty) {
  writeFile("SEATRELAY_DOTENV_A=1\nSEATRELAY_DOTENV_B=2\nno separator here\n");
  EXPECT_FALSE(load(path_));
  EXPECT_EQ(env("SEATRELAY_DOTENV_A"), std::nullopt);
  EXPECT_EQ(env("SEATRELAY_DOTENV_B"), std::nullopt);

  writeFile("SEATRELAY_DOTENV_A=1\nSEATRELAY_DOTENV_B=" + std::string(kMaxLineBytes, 'x'));
  EXPECT_FALSE(load(path_));
  EXPECT_EQ(env("SEATRELAY_DOTENV_A"), std::nullopt);
}

TEST_F(DotenvLoadTest, FailsOnMissingOrUnreadableFile) {
  EXPECT_FALSE(load(path_));
  EXPECT_FALSE(load(::testing::TempDir()));  // a directory opens but does not read
}

TEST_F(DotenvLoadTest, AcceptsAnEmptyFile) {
  writeFile("");
  EXPECT_TRUE(load(path_));
}

TEST(DotenvFuzz, HoldsItsInvariantsOnGeneratedInputs) {
  const std::vector<std::string> dictionary = {
      "A",  "B",  "KEY", "=",  ":",       "#",     "'",    "\"",   "\\",  "$",
      "{",  "}",  "(",   " ",  "\t",      "\n",    "\r\n", "\\n",  "\\$", "${A}",
      "$A", "$(", "A=",  "B:", "export ", "# c\n", "it's", "'a#b'"};
  for (const std::string& input : fuzzInputs(20240315, 3000, dictionary)) {
    fuzz::dotenv(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
}  // namespace seatrelay::platform::dotenv

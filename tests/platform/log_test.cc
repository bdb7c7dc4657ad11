// The console and standard-error logs: layout, tags, colours, levels, the fatal stop, and remote
// text that stays on its line.
#include "platform/log.h"

#include <gtest/gtest.h>

#include <sstream>

#include "test_clock.h"

namespace seatrelay::platform {
namespace {

TEST(LogLevelName, FollowsNamesAndAlternativesCaseInsensitively) {
  struct Case {
    const char* name;
    LogLevel level;
  };
  // Unknown names give Disable, not a default level, so a mistyped level silences the log. Blanks
  // are not trimmed: "info " with its trailing blank is unknown.
  const Case cases[] = {
      {"debug", LogLevel::Debug},      {"INFO", LogLevel::Info},
      {"WARNING", LogLevel::Warn},     {"warn", LogLevel::Warn},
      {"Error", LogLevel::Error},      {"fatal", LogLevel::Fatal},
      {"disabled", LogLevel::Disable}, {"disable", LogLevel::Disable},
      {"verbose", LogLevel::Disable},  {"info ", LogLevel::Disable},
      {"", LogLevel::Disable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(logLevelFromName(c.name), c.level);
  }
}

TEST(ValueList, PutsABlankOnlyBetweenTwoNonTexts) {
  EXPECT_EQ(joinValues("Total customers:", 42), "Total customers:42");
  // The blank depends on both neighbours: 1 and 2 are parted, "a" touches 2 and 3, and 3 and true
  // are parted again. A std::string counts as text just as a literal does.
  EXPECT_EQ(joinValues(1, 2, "a", 3, true), "1 2a3 true");
  EXPECT_EQ(joinValues("Nouvelle execution pour ", std::string("seatrelay")),
            "Nouvelle execution pour seatrelay");
  EXPECT_EQ(joinValues(std::int64_t{-7}, 2.5), "-7 2.5");
}

TEST(FormatForm, ReplacesPlaceholdersInOrder) {
  EXPECT_EQ(formatMessage("Getting %v with id %v", "Acme", "12/34"), "Getting Acme with id 12/34");
  EXPECT_EQ(formatMessage("code : %v\n", 404), "code : 404\n");
  // The doubled percent sign gives a single one and uses up no argument, so "done" still goes to
  // %v.
  EXPECT_EQ(formatMessage("100%% %v", "done"), "100% done");
}

class LoggerTest : public ::testing::Test {
 protected:
  // The seconds are not zero, which shows that Logger leaves them out (14:07) while DiagnosticLog
  // prints them (14:07:09).
  FixedClock clock_{"2022-03-15 14:07:09"};
  std::ostringstream out_;
};

TEST_F(LoggerTest, LaysOutTagTimeAndMessage) {
  Logger log(out_, false, clock_);
  log.setLevel(LogLevel::Debug);
  log.info("hello");
  log.debug("msg\n");
  // Logger adds its own line feed even if the message ends in one, so "msg\n" leaves an empty line
  // behind it.
  EXPECT_EQ(out_.str(), "[INFO] 2022/03/15 14:07 hello\n[DBUG] 2022/03/15 14:07 msg\n\n");
}

TEST_F(LoggerTest, ColoursTheTagAlone) {
  Logger log(out_, true, clock_);
  log.error("x");
  log.warn("y");
  // The reset code comes directly after the tag, before the time, so the colour cannot run into
  // the message or the following lines.
  EXPECT_EQ(out_.str(),
            "\x1b[31m[ERRO]\x1b[0m 2022/03/15 14:07 x\n\x1b[35m[WARN]\x1b[0m 2022/03/15 14:07 y\n");
}

TEST_F(LoggerTest, WritesOnlyUpToTheConfiguredLevel) {
  Logger log(out_, false, clock_);
  log.setLevel(LogLevel::Warn);
  log.debug("d");
  log.info("i");
  log.warn("w");
  log.error("e");
  EXPECT_EQ(out_.str(), "[WARN] 2022/03/15 14:07 w\n[ERRO] 2022/03/15 14:07 e\n");
}

TEST_F(LoggerTest, FatalStopsAtEveryLevel) {
  for (LogLevel level : {LogLevel::Debug, LogLevel::Fatal, LogLevel::Disable}) {
    // A new stream for each level, because the whole content is compared below.
    std::ostringstream out;
    Logger log(out, false, clock_);
    log.setLevel(level);
    // The throw does not depend on the level: with Disable nothing is written, but the call still
    // does not return.
    EXPECT_THROW(log.fatalf("bye %v", 1), FatalStop);
    EXPECT_EQ(out.str(), level == LogLevel::Disable ? "" : "[FTAL] 2022/03/15 14:07 bye 1\n");
  }
}

TEST_F(LoggerTest, DiagnosticLineAddsANewlineOnlyWhenMissing) {
  DiagnosticLog log(out_, clock_);
  // Both forms end in exactly one line feed here, unlike in Logger, and the line that fatal()
  // writes before it throws gets one too.
  log.print("one");
  log.print("two\n");
  EXPECT_THROW(log.fatal("three"), FatalStop);
  EXPECT_EQ(out_.str(),
            "2022/03/15 14:07:09 one\n2022/03/15 14:07:09 two\n2022/03/15 14:07:09 three\n");
}

TEST(EscapedForLine, KeepsOneEventOnOneLineAndReadsBackUnambiguously) {
  struct Case {
    const char* name;
    std::string text;
    std::string line;
  };
  // A backslash is doubled so that a real line feed, shown as \n, differs from a backslash
  // followed by n, shown as \\n. C2 9B is the control U+009B, which terminals can take as the
  // start of a sequence, while C2 A0 is a printable blank and stays. Line breaks at the very end
  // are kept as they are. The C1 literal is split because \x9b would otherwise take in the digits
  // 31.
  const Case cases[] = {
      {"plain text and UTF-8", "Müller & Söhne 👊", "Müller & Söhne 👊"},
      {"a line break forging a line", "down\n[INFO] 2024/01/01 00:00 Traitement terminé",
       "down\\n[INFO] 2024/01/01 00:00 Traitement terminé"},
      {"carriage return and tab", "a\r\tb", "a\\r\\tb"},
      {"terminal escapes", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"a backslash", "C:\\n", "C:\\\\n"},
      {"a C1 control",
       "a\xc2\x9b"
       "31m",
       "a\\u009b31m"},
      {"a Latin-1 letter after C2", "\xc2\xa0", "\xc2\xa0"},
      {"closing line breaks stay", "body\n\n", "body\n\n"},
      {"inner and closing", "a\nb\n", "a\\nb\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(escapedForLine(c.text), c.line);
  }
}

TEST_F(LoggerTest, RemoteTextStaysOnItsLineInBothTextLogsButNotInJson) {
  // The part after the line feed has the exact layout of a genuine log line, so unescaped it could
  // not be told from one.
  const std::string forged = "refused\n[INFO] 2022/03/15 14:07 Traitement terminé pour seatrelay";
  Logger log(out_, false, clock_);
  log.error(forged);
  EXPECT_EQ(out_.str(),
            "[ERRO] 2022/03/15 14:07 refused\\n[INFO] 2022/03/15 14:07 Traitement terminé pour "
            "seatrelay\n");

  std::ostringstream err;
  DiagnosticLog diagnostics(err, clock_);
  // The line feed added at the end stays real and closes the line; only the inner one is escaped.
  diagnostics.print(forged + "\n");
  EXPECT_EQ(err.str(),
            "2022/03/15 14:07:09 refused\\n[INFO] 2022/03/15 14:07 Traitement terminé "
            "pour seatrelay\n");

  // What an option shows: one line too, its own quoting left alone.
  std::ostringstream shown;
  Logger printer(shown, false, clock_);
  // print() writes neither tag nor time. Its line feed is escaped, but the backslashes in the next
  // text are not doubled, so quoted output stays readable.
  printer.print("settings: TEAMS_URL='https://x\nInjected' : bad TEAMS_URL");
  printer.print(R"("a\"b": create, document)");
  EXPECT_EQ(shown.str(),
            "settings: TEAMS_URL='https://x\\nInjected' : bad TEAMS_URL\n"
            R"("a\"b": create, document)"
            "\n");

  std::ostringstream json;
  Logger jsonLog(json, false, clock_);
  jsonLog.setFormat(LogFormat::Json, "run");
  jsonLog.error(forged);
  // JSON escapes the line feed itself. Escaping the text for a line first would give two
  // backslashes here and change the message that a consumer reads back.
  EXPECT_NE(json.str().find(R"("message":"refused\n[INFO])"), std::string::npos) << json.str();
}

}  // namespace
}  // namespace seatrelay::platform

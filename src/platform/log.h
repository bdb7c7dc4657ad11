// The process-wide levelled console log (standard output) and the plain diagnostic log
// (standard error). A fatal line, on either, stops the run: it throws FatalStop, which only
// main() catches, and the process exits with status 1.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/clock.h"
#include "platform/expected.h"

namespace seatrelay::platform {

enum class LogLevel : int { Disable = 0, Fatal = 1, Error = 2, Warn = 3, Info = 4, Debug = 5 };

// How lines are laid out: the console's own layout, or one JSON object per line for log
// shippers: {"time":<RFC 3339>,"level":..,"message":..,"run_id":..}.
enum class LogFormat { Text, Json };

// The LogFormat a LOG_FORMAT value names ("text", "json"); nullopt for any other text.
std::optional<LogFormat> parseLogFormat(std::string_view name);

// `text` as a line of the text layout carries it. Remote text (an answer body, a company name)
// may hold line breaks and terminal escapes: every control character is written as an escape
// ("\n", "\r", "\t", "\x1b", C1 controls as "\u009b") and a backslash as "\\", so that one
// event stays one line and reads back unambiguously. Line breaks that end `text` stay as they
// are (a message may end with its own).
std::string escapedForLine(std::string_view text);

// A fresh run id: 16 random lower-case hexadecimal digits, shared by every line of a run.
std::string newRunID();

// The level a configured name selects: the names and alternative names compared after both
// sides are lower-cased, nothing trimmed; any other name selects Disable.
LogLevel logLevelFromName(std::string_view name);

// As logLevelFromName, but nullopt for a name that is none of the level names.
std::optional<LogLevel> parseLogLevel(std::string_view name);

// Thrown after a fatal line has been written (or suppressed by the level). Deliberately not a
// std::exception, so that nothing but main() catches it.
struct FatalStop {
  int exitStatus = 1;
  std::string message;  // the fatal line's message, written or not
  // The error line written just before a fatal line that does not say what went wrong (the
  // configuration-error stop's): the call, the status, the service's words, the setting at
  // fault. Empty when the fatal line says it all.
  std::string cause{};

  // What stopped the run, for the run record and the failure notice: the cause, or else the
  // fatal line.
  std::string_view reason() const { return cause.empty() ? message : cause; }
};

namespace detail {

// One value of a value-list message, and whether it is a text (texts get no blank between).
struct Part {
  std::string text;
  bool isText;
};

template <typename T>
Part toPart(const T& value) {
  if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return {std::string(std::string_view(value)), true};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {value ? "true" : "false", false};
  } else if constexpr (std::is_arithmetic_v<T>) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return {std::string(buffer, end), false};
  } else if constexpr (std::is_same_v<T, Error>) {
    return {value.message, false};
  } else {
    static_assert(sizeof(T) == 0, "no text form for this type");
  }
}

// %v of a format: a text unchanged, a number in decimal, an error by its description.
template <typename T>
std::string toText(const T& value) {
  return toPart(value).text;
}

std::string joinParts(std::initializer_list<Part> parts);
std::string substitute(std::string_view format, std::initializer_list<std::string> args);

}  // namespace detail

// Joins values as one message: a blank between two neighbours only when neither is a text.
template <typename... Args>
std::string joinValues(const Args&... values) {
  return detail::joinParts({detail::toPart(values)...});
}

// Replaces each %v of `format` by the next argument's text form; %% is a percent sign.
template <typename... Args>
std::string formatMessage(std::string_view format, const Args&... args) {
  return detail::substitute(format, {detail::toText(args)...});
}

class Logger {
 public:
  // `colour` wraps each tag in its colour sequence; decide it once, from whether `out` is a
  // terminal.
  Logger(std::ostream& out, bool colour, const Clock& clock = systemClock());

  void setLevel(LogLevel level) { level_ = level; }
  LogLevel level() const { return level_; }
  // JSON lines carry `runID`; colours are never used in them.
  void setFormat(LogFormat format, std::string runID = {});

  // Writes one line when `level` is at most the configured level.
  void write(LogLevel level, std::string_view message);
  // Writes `message` whatever the level: as it is (no tag, no time, control characters escaped
  // but backslashes kept) in the text layout, as an info object in the JSON layout. For what an
  // option was asked to show (a plan, a check).
  void print(std::string_view message);
  // Writes the line (level permitting) and stops the run with `exitStatus`.
  [[noreturn]] void stop(std::string_view message, int exitStatus = 1);
  // Writes `cause` as an error line, then `message` as the fatal line (level permitting), and
  // stops the run; the stop carries both.
  [[noreturn]] void stopWithCause(std::string_view cause, std::string_view message);

  template <typename... A>
  void debug(const A&... v) {
    write(LogLevel::Debug, joinValues(v...));
  }
  template <typename... A>
  void info(const A&... v) {
    write(LogLevel::Info, joinValues(v...));
  }
  template <typename... A>
  void warn(const A&... v) {
    write(LogLevel::Warn, joinValues(v...));
  }
  template <typename... A>
  void error(const A&... v) {
    write(LogLevel::Error, joinValues(v...));
  }
  template <typename... A>
  [[noreturn]] void fatal(const A&... v) {
    stop(joinValues(v...));
  }

  template <typename... A>
  void debugf(std::string_view f, const A&... a) {
    write(LogLevel::Debug, formatMessage(f, a...));
  }
  template <typename... A>
  void infof(std::string_view f, const A&... a) {
    write(LogLevel::Info, formatMessage(f, a...));
  }
  template <typename... A>
  void errorf(std::string_view f, const A&... a) {
    write(LogLevel::Error, formatMessage(f, a...));
  }
  template <typename... A>
  [[noreturn]] void fatalf(std::string_view f, const A&... a) {
    stop(formatMessage(f, a...));
  }

 private:
  std::ostream& out_;
  bool colour_;
  const Clock& clock_;
  LogLevel level_ = LogLevel::Info;
  LogFormat format_ = LogFormat::Text;
  std::string runID_;
};

// The plain standard-error log: date and time to the second, the message, a newline unless
// the message already ends with one. No levels, no colours.
class DiagnosticLog {
 public:
  explicit DiagnosticLog(std::ostream& out, const Clock& clock = systemClock());
  // A line about something that went wrong (level "error" in the JSON layout).
  void print(std::string_view message);
  template <typename... A>
  void printf(std::string_view f, const A&... a) {
    print(formatMessage(f, a...));
  }
  // A line that reports progress (level "info" in the JSON layout); the same text otherwise.
  void note(std::string_view message);
  [[noreturn]] void fatal(std::string_view message);
  void setFormat(LogFormat format, std::string runID = {});

 private:
  void write(LogLevel level, std::string_view message);

  std::ostream& out_;
  const Clock& clock_;
  LogFormat format_ = LogFormat::Text;
  std::string runID_;
};

// The process-wide loggers, made on first use (colour decided then from isatty(stdout)).
Logger& console();
DiagnosticLog& diagnostics();

}  // namespace seatrelay::platform

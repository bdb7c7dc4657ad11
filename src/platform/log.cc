// Line layout, tags and colours of the console log; the standard-error diagnostic log.
#include "platform/log.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <mutex>
#include <random>

#include "platform/json.h"

namespace seatrelay::platform {
namespace {

// One row of the level table. An empty alternative means the level has no second name, and colour
// is the parameter placed between "\x1b[" and "m".
struct LevelInfo {
  std::string_view name;
  std::string_view alternative;
  std::string_view tag;
  std::string_view colour;
};

// Indexed by the numeric value of LogLevel, so the rows must keep the order of the enum:
// parseLogLevel turns an index into a level, and jsonLine and Logger::write turn a level into an
// index.
constexpr std::array<LevelInfo, 6> kLevels{{
    {"disable", "disabled", "", ""},
    {"fatal", "", "[FTAL]", "41"},
    {"error", "", "[ERRO]", "31"},
    {"warn", "warning", "[WARN]", "35"},
    {"info", "", "[INFO]", "36"},
    {"debug", "", "[DBUG]", "33"},
}};

std::string lowered(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters because std::tolower is undefined for negative values other
  // than EOF, which bytes above 0x7f can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One line of the JSON layout, newline included.
std::string jsonLine(std::chrono::system_clock::time_point time, LogLevel level,
                     std::string_view message, std::string_view runID) {
  std::string line = "{\"time\":";
  json::appendString(line, formatRfc3339(time));
  line += ",\"level\":";
  json::appendString(line, kLevels[static_cast<std::size_t>(level)].name);
  line += ",\"message\":";
  json::appendString(line, message);
  line += ",\"run_id\":";
  json::appendString(line, runID);
  line += "}\n";
  return line;
}

// Whether a byte needs an escape in the text layout: a C0 control, DEL, a backslash, or the
// lead byte of a C1 control's UTF-8 form.
bool needsAttention(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f || byte == '\\' || byte == 0xc2;
}

// Appends `text` with its control characters escaped, and its backslashes unless
// `keepBackslashes` (for print(), whose texts quote their own values).
void appendEscaped(std::string& line, std::string_view text, bool keepBackslashes = false) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') --end;
  // Trailing newlines are set aside and added back raw at the end, so "a\nb\n" yields a, an
  // escaped \n, b and then a real line break.
  const std::string_view body = text.substr(0, end);
  if (std::none_of(body.begin(), body.end(),
                   [](char c) { return needsAttention(static_cast<unsigned char>(c)); })) {
    line.append(text);
    return;
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto byte = static_cast<unsigned char>(body[i]);
    if (!needsAttention(byte) || (byte == '\\' && keepBackslashes)) {
      line += body[i];
    } else if (byte == 0xc2) {
      const auto next = i + 1 < body.size() ? static_cast<unsigned char>(body[i + 1]) : 0;
      if (next >= 0x80 && next <= 0x9f) {
        line.append("\\u00").append(1, kHex[next >> 4]).append(1, kHex[next & 0xf]);
        // Skips the continuation byte, which the escape already covers.
        ++i;
      } else {
        line += body[i];
      }
    } else if (byte == '\\') {
      line.append("\\\\");
    } else if (byte == '\n') {
      line.append("\\n");
    } else if (byte == '\r') {
      line.append("\\r");
    } else if (byte == '\t') {
      line.append("\\t");
    } else {
      line.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xf]);
    }
  }
  line.append(text.substr(end));
}

}  // namespace

std::string escapedForLine(std::string_view text) {
  std::string line;
  appendEscaped(line, text);
  return line;
}

std::optional<LogLevel> parseLogLevel(std::string_view name) {
  const std::string wanted = lowered(name);
  for (std::size_t i = 0; i < kLevels.size(); ++i) {
    // Without the emptiness test, an empty name would match the empty alternative of "fatal" and
    // select that level.
    if (wanted == kLevels[i].name ||
        (!kLevels[i].alternative.empty() && wanted == kLevels[i].alternative)) {
      return static_cast<LogLevel>(i);
    }
  }
  return std::nullopt;
}

// Compares exactly, unlike parseLogLevel: "JSON" gives nullopt.
std::optional<LogFormat> parseLogFormat(std::string_view name) {
  if (name == "text") return LogFormat::Text;
  if (name == "json") return LogFormat::Json;
  return std::nullopt;
}

std::string newRunID() {
  std::random_device source;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string id;
  for (int i = 0; i < 16; ++i) id += "0123456789abcdef"[digit(source)];
  return id;
}

// With the Disable fallback, write() drops every line, yet print() still writes and stop() still
// throws.
LogLevel logLevelFromName(std::string_view name) {
  return parseLogLevel(name).value_or(LogLevel::Disable);
}

namespace detail {

// Looks at each neighbouring pair: 1, 2 gives "1 2", while "n=", 3, 4 gives "n=3 4".
std::string joinParts(std::initializer_list<Part> parts) {
  std::string out;
  const Part* previous = nullptr;
  for (const Part& part : parts) {
    if (previous != nullptr && !previous->isText && !part.isText) out += ' ';
    out += part.text;
    previous = &part;
  }
  return out;
}

// Scans the format once and never rescans inserted arguments, so a %v inside an argument stays
// literal. "%v of %v" with only "3" gives "3 of %!v(MISSING)"; surplus arguments are ignored, and
// a lone or unknown % is copied.
std::string substitute(std::string_view format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 'v') {
        out += next != args.end() ? *next++ : std::string("%!v(MISSING)");
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace detail

namespace {

// Lines may come from the threads that keep requests in flight: each line is written whole.
std::mutex& outputMutex() {
  // One mutex serves both loggers, so their lines do not interleave even when both streams reach
  // the same terminal.
  static std::mutex mutex;
  return mutex;
}

void writeLine(std::ostream& out, const std::string& line) {
  std::lock_guard lock(outputMutex());
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.flush();
}

}  // namespace

Logger::Logger(std::ostream& out, bool colour, const Clock& clock)
    : out_(out), colour_(colour), clock_(clock) {}

// Takes no lock although write() and print() read both fields, so call it before other threads
// log.
void Logger::setFormat(LogFormat format, std::string runID) {
  format_ = format;
  runID_ = std::move(runID);
}

void Logger::write(LogLevel level, std::string_view message) {
  // A larger number is more verbose: at Warn (3), Error (2) passes and Info (4) is dropped.
  if (level == LogLevel::Disable || static_cast<int>(level) > static_cast<int>(level_)) return;
  if (format_ == LogFormat::Json) {
    const std::string line = jsonLine(clock_.now().wall, level, message, runID_);
    writeLine(out_, line);
    return;
  }
  const LevelInfo& info = kLevels[static_cast<std::size_t>(level)];
  std::string line;
  line.reserve(message.size() + 40);
  // The colour sequence is added outside appendEscaped, which would otherwise turn its escape byte
  // into visible text.
  if (colour_) {
    line.append("\x1b[").append(info.colour).append("m").append(info.tag).append("\x1b[0m");
  } else {
    line.append(info.tag);
  }
  line.append(" ").append(formatLogTime(clock_.now().wall)).append(" ");
  appendEscaped(line, message);
  line.append("\n");
  writeLine(out_, line);
}

void Logger::print(std::string_view message) {
  std::string line;
  if (format_ == LogFormat::Json) {
    line = jsonLine(clock_.now().wall, LogLevel::Info, message, runID_);
  } else {
    appendEscaped(line, message, /*keepBackslashes=*/true);
    line += '\n';
  }
  writeLine(out_, line);
}

// Throws even when the level suppressed the line. The message is copied because the exception may
// outlive the viewed text.
void Logger::stop(std::string_view message, int exitStatus) {
  write(LogLevel::Fatal, message);
  throw FatalStop{.exitStatus = exitStatus, .message = std::string(message)};
}

// At level Fatal the cause line is suppressed, but the exception still carries it.
void Logger::stopWithCause(std::string_view cause, std::string_view message) {
  write(LogLevel::Error, cause);
  write(LogLevel::Fatal, message);
  throw FatalStop{.exitStatus = 1, .message = std::string(message), .cause = std::string(cause)};
}

DiagnosticLog::DiagnosticLog(std::ostream& out, const Clock& clock) : out_(out), clock_(clock) {}

void DiagnosticLog::setFormat(LogFormat format, std::string runID) {
  format_ = format;
  runID_ = std::move(runID);
}

void DiagnosticLog::print(std::string_view message) { write(LogLevel::Error, message); }

void DiagnosticLog::note(std::string_view message) { write(LogLevel::Info, message); }

void DiagnosticLog::write(LogLevel level, std::string_view message) {
  std::string line;
  // Final newlines are stripped for JSON because they would end up inside the message string;
  // jsonLine adds the one that ends the line.
  if (format_ == LogFormat::Json) {
    while (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    line = jsonLine(clock_.now().wall, level, message, runID_);
  } else {
    line = formatDiagnosticTime(clock_.now().wall);
    line.append(" ");
    appendEscaped(line, message);
    // Adds a newline only if the message brought none, since appendEscaped keeps trailing ones.
    if (line.empty() || line.back() != '\n') line += '\n';
  }
  writeLine(out_, line);
}

// No level filter applies here, so the line is written before every throw, unlike in Logger::stop.
void DiagnosticLog::fatal(std::string_view message) {
  write(LogLevel::Fatal, message);
  throw FatalStop{.exitStatus = 1, .message = std::string(message)};
}

Logger& console() {
  static Logger logger(std::cout, isatty(STDOUT_FILENO) == 1);
  return logger;
}

DiagnosticLog& diagnostics() {
  static DiagnosticLog log(std::cerr);
  return log;
}

}  // namespace seatrelay::platform

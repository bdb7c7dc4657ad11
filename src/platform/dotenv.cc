// Reads `.env` text line by line: inline comments are cut, each line is split into key and value
// at ":" or "=", and the value is unquoted, unescaped and expanded from earlier lines. Parsing is
// pure; load() touches the environment only once the whole file has parsed.
#include "platform/dotenv.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

namespace seatrelay::platform::dotenv {
namespace {

constexpr auto npos = std::string_view::npos;

// Where each key already sits in the entries, for repeats and for expansion.
using KeyIndex = std::map<std::string, std::size_t, std::less<>>;

std::string_view trimSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isSkipped(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == npos || line[first] == '#';
}

bool holdsLoneQuote(std::string_view segment) {
  return std::count(segment.begin(), segment.end(), '"') == 1 ||
         std::count(segment.begin(), segment.end(), '\'') == 1;
}

// Cuts the line at every "#" and keeps the segments that sit inside quotes. A later segment with
// a lone quote turns the flag on again and stays, so `A=1 # it's` keeps its comment.
std::string stripInlineComment(std::string_view line) {
  std::string kept;
  bool anyKept = false;
  bool inQuotes = false;
  std::size_t start = 0;
  while (true) {
    const std::size_t hash = line.find('#', start);
    const std::string_view segment = line.substr(start, hash == npos ? npos : hash - start);
    bool append = false;
    if (holdsLoneQuote(segment)) {
      append = inQuotes;
      inQuotes = !inQuotes;
    }
    if (append || !anyKept || inQuotes) {
      if (anyKept) kept += '#';
      kept += segment;
      anyKept = true;
    }
    if (hash == npos) return kept;
    start = hash + 1;
  }
}

// Splits at the first ":" when it comes before any "=", else at the first "=".
std::optional<std::pair<std::string_view, std::string_view>> splitAtSeparator(
    std::string_view line) {
  const std::size_t colon = line.find(':');
  const std::size_t equals = line.find('=');
  const std::size_t at = colon != npos && (equals == npos || colon < equals) ? colon : equals;
  if (at == npos) return std::nullopt;
  return std::pair{line.substr(0, at), line.substr(at + 1)};
}

std::string_view keyOf(std::string_view text) {
  if (text.starts_with("export")) text.remove_prefix(6);
  return trimSpaces(text);
}

// Two passes, each left to right without overlap: first \n and \r become control characters,
// then a backslash before anything but "$" gives way to that character.
std::string unescapeDoubleQuoted(std::string_view text) {
  std::string controls;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      controls += text[i];
      continue;
    }
    const char next = text[++i];
    if (next == 'n') {
      controls += '\n';
    } else if (next == 'r') {
      controls += '\r';
    } else {
      controls += '\\';
      controls += next;
    }
  }
  std::string result;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i] == '\\' && i + 1 < controls.size() && controls[i + 1] != '$') ++i;
    result += controls[i];
  }
  return result;
}

bool isNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// Replaces each token `\`? `$` `{`? NAME? `}`? (the longest at each place): an escaped one loses
// its backslash, a named one becomes the name's earlier value, one without a name stays. Fails
// when the references would copy in more than `budget` bytes.
std::optional<std::string> expand(std::string_view text, const Entries& entries,
                                  const KeyIndex& index, std::size_t& budget) {
  std::string result;
  std::size_t i = 0;
  while (i < text.size()) {
    const bool escaped = text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '$';
    if (text[i] != '$' && !escaped) {
      result += text[i++];
      continue;
    }
    const std::size_t start = i;
    i += escaped ? 2 : 1;
    if (i < text.size() && text[i] == '{') ++i;
    const std::size_t nameStart = i;
    while (i < text.size() && isNameChar(text[i])) ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    if (i < text.size() && text[i] == '}') ++i;
    const std::string_view token = text.substr(start, i - start);
    if (escaped) {
      result += token.substr(1);
    } else if (name.empty()) {
      result += token;
    } else if (const auto found = index.find(name); found != index.end()) {
      const std::string& value = entries[found->second].second;
      if (value.size() > budget) return std::nullopt;
      budget -= value.size();
      result += value;
    }
  }
  return result;
}

std::optional<std::string> valueOf(std::string_view text, const Entries& entries,
                                   const KeyIndex& index, std::size_t& budget) {
  const std::string_view value = trimSpaces(text);
  if (value.size() < 2) return std::string(value);
  const std::string_view inner = value.substr(1, value.size() - 2);
  if (value.front() == '\'' && value.back() == '\'') return std::string(inner);
  if (value.front() == '"' && value.back() == '"') {
    return expand(unescapeDoubleQuoted(inner), entries, index, budget);
  }
  return expand(value, entries, index, budget);
}

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes; nullopt with the errno of the failure when it cannot be opened or read (a
// directory opens, and its first read fails with EISDIR).
std::optional<std::string> readFile(const std::string& path, int& error) {
  errno = 0;
  const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
  error = errno;
  if (!file) return std::nullopt;
  std::string content;
  char buffer[8192];
  std::size_t count = 0;
  errno = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    content.append(buffer, count);
  }
  if (std::ferror(file.get()) != 0) {
    error = errno != 0 ? errno : EIO;
    return std::nullopt;
  }
  return content;
}

void describe(std::string* problem, std::size_t lineNumber, std::string_view what) {
  if (problem != nullptr) *problem = "line " + std::to_string(lineNumber) + " " + std::string(what);
}

}  // namespace

std::optional<Entries> parse(std::string_view content, std::string* problem) {
  Entries entries;
  KeyIndex index;
  std::size_t budget = kMaxExpandedBytes;
  std::size_t start = 0;
  std::size_t lineNumber = 0;
  while (start < content.size()) {
    const std::size_t newline = content.find('\n', start);
    const std::size_t end = newline == npos ? content.size() : newline;
    std::string_view line = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // The line end counts towards the limit, also on a last line that has none.
    if (line.size() + 1 > kMaxLineBytes) {
      describe(problem, lineNumber, "is longer than 64 KiB");
      return std::nullopt;
    }
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (isSkipped(line)) continue;

    const std::string kept = stripInlineComment(line);
    const auto parts = splitAtSeparator(kept);
    if (!parts) {
      describe(problem, lineNumber, "has no = or : between a name and its value");
      return std::nullopt;
    }
    std::string key(keyOf(parts->first));
    std::optional<std::string> value = valueOf(parts->second, entries, index, budget);
    if (!value) {
      describe(problem, lineNumber, "makes the ${NAME} references copy in more than 1 MiB");
      return std::nullopt;
    }
    if (const auto found = index.find(key); found != index.end()) {
      entries[found->second].second = std::move(*value);
    } else {
      index.emplace(key, entries.size());
      entries.emplace_back(std::move(key), std::move(*value));
    }
  }
  return entries;
}

LoadResult loadFile(const std::string& path, std::string* problem) {
  int error = 0;
  const std::optional<std::string> content = readFile(path, error);
  if (!content) {
    if (error == ENOENT) return LoadResult::Missing;
    if (problem != nullptr) *problem = std::strerror(error);
    return LoadResult::Unreadable;
  }
  const std::optional<Entries> entries = parse(*content, problem);
  if (!entries) return LoadResult::Invalid;
  for (const auto& [key, value] : *entries) {
    // The environment cannot hold an empty name or one with a NUL byte in it.
    if (key.empty() || key.find('\0') != std::string::npos) continue;
    ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
  }
  return LoadResult::Loaded;
}

bool load(const std::string& path) { return loadFile(path) == LoadResult::Loaded; }

}  // namespace seatrelay::platform::dotenv

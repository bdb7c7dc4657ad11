// One forward scan of the JSON text that tracks nesting, which strings are member names, and the
// line and column of each byte.
#include "json_position.h"

#include <vector>

namespace seatrelay::sandbox {

std::optional<TextPosition> memberValuePosition(std::string_view text, std::size_t depth,
                                                std::size_t objectIndex, std::string_view name) {
  struct Level {
    char opener;   // '{' or '['
    bool keyNext;  // in an object: the next string is a member name
  };
  std::vector<Level> levels;
  std::size_t objectsSeen = 0;  // objects opened at `depth` so far
  bool inTarget = false;        // the object open at `depth` is the one asked for
  TextPosition at;
  std::size_t i = 0;
  const auto advance = [&](std::size_t count) {
    for (; count > 0 && i < text.size(); --count, ++i) {
      if (text[i] == '\n') {
        ++at.line;
        at.column = 1;
      } else {
        ++at.column;
      }
    }
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      levels.push_back(Level{c, c == '{'});
      if (c == '{' && levels.size() == depth) inTarget = objectsSeen++ == objectIndex;
    } else if (c == '}' || c == ']') {
      if (levels.empty()) return std::nullopt;
      levels.pop_back();
    } else if (c == ',' && !levels.empty() && levels.back().opener == '{') {
      levels.back().keyNext = true;
    } else if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (end >= text.size()) return std::nullopt;
      const std::string_view raw = text.substr(i + 1, end - i - 1);
      const bool key = !levels.empty() && levels.back().opener == '{' && levels.back().keyNext;
      advance(end + 1 - i);
      if (!key) continue;
      levels.back().keyNext = false;
      if (levels.size() == depth && inTarget && raw == name) {
        while (i < text.size() && (text[i] == ':' || text[i] == ' ' || text[i] == '\t' ||
                                   text[i] == '\n' || text[i] == '\r')) {
          advance(1);
        }
        return at;
      }
      continue;
    }
    advance(1);
  }
  return std::nullopt;
}

}  // namespace seatrelay::sandbox

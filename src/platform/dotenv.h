// The `.env` reader: comments, separators, quotes, escapes and ${NAME} expansion from earlier
// lines of the same file. Applying is all or nothing, and the process environment always wins.
// A "$(" is left literal: "$" before "(" is a reference without a name, and "(NAME)" plain text.
// A carriage return that ends the last line (no newline after it) is dropped like one before "\n".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace seatrelay::platform::dotenv {

// Longest line accepted, its line end included.
inline constexpr std::size_t kMaxLineBytes = std::size_t{64} * 1024;

// Most text that ${NAME} references may copy in over one file; guards against a few lines that
// double a value again and again.
inline constexpr std::size_t kMaxExpandedBytes = std::size_t{1024} * 1024;

using Entries = std::vector<std::pair<std::string, std::string>>;

// The keys and values of a file's text, each key once (a later line wins) in order of first
// appearance; nullopt when any line is too long or has no separator, or when references copy in
// more than kMaxExpandedBytes. Then `problem`, when given, receives what is wrong and where:
// "line 3 has no = or :". It never quotes the line, which may hold a secret.
std::optional<Entries> parse(std::string_view content, std::string* problem = nullptr);

// What loadFile() found.
enum class LoadResult { Loaded, Missing, Unreadable, Invalid };

// Reads and parses the file at `path`, then sets each key that is not yet a variable of the
// process environment. Sets nothing unless the result is Loaded. For Unreadable and Invalid,
// `problem`, when given, receives the reason: the system's (errno) text, or parse()'s.
LoadResult loadFile(const std::string& path, std::string* problem = nullptr);

// loadFile(path) == LoadResult::Loaded.
bool load(const std::string& path);

}  // namespace seatrelay::platform::dotenv

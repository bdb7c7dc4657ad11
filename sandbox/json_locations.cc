// A scanner over valid JSON that notes where each value starts.
#include "json_locations.h"

namespace seatrelay::sandbox {
namespace {

class Scanner {
 public:
  Scanner(std::string_view text, std::vector<std::size_t>& out) : text_(text), out_(out) {}

  void value() {
    blanks();
    if (pos_ >= text_.size()) return;
    out_.push_back(pos_);
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++pos_;
      blanks();
      if (pos_ < text_.size() && text_[pos_] == close) {
        ++pos_;
        return;
      }
      while (pos_ < text_.size()) {
        if (c == '{') {
          blanks();
          string();
          blanks();
          ++pos_;  // ':'
        }
        value();
        blanks();
        if (pos_ >= text_.size() || text_[pos_++] == close) return;  // else ','
      }
    } else if (c == '"') {
      string();
    } else {
      while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '}' &&
             text_[pos_] != ']' && !blank(text_[pos_])) {
        ++pos_;
      }
    }
  }

 private:
  static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void blanks() {
    while (pos_ < text_.size() && blank(text_[pos_])) ++pos_;
  }
  void string() {
    ++pos_;  // opening quote
    while (pos_ < text_.size() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
    ++pos_;
  }

  std::string_view text_;
  std::vector<std::size_t>& out_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::size_t> valueOffsets(std::string_view json) {
  std::vector<std::size_t> offsets;
  Scanner(json, offsets).value();
  return offsets;
}

std::string lineColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

}  // namespace seatrelay::sandbox

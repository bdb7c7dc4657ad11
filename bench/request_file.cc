// Length-prefixed fields: no escaping, and reading a field is one allocation and one copy.
#include "request_file.h"

#include <charconv>

namespace seatrelay::bench {
namespace {

void writeField(std::ofstream& out, const std::string& field) {
  out << field.size() << '\n';
  out.write(field.data(), static_cast<std::streamsize>(field.size()));
}

}  // namespace

bool writeRequestFile(const std::string& path, const std::vector<RecordedRequest>& requests) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const RecordedRequest& r : requests) {
    writeField(out, r.method);
    writeField(out, r.target);
    writeField(out, std::to_string(r.headers.size()));
    for (const auto& [name, value] : r.headers) {
      writeField(out, name);
      writeField(out, value);
    }
    writeField(out, r.body);
  }
  return static_cast<bool>(out.flush());
}

RequestFileReader::RequestFileReader(const std::string& path)
    : in_(path, std::ios::binary), failed_(!in_) {}

bool RequestFileReader::readField(std::string& out) {
  std::string length;
  if (!std::getline(in_, length)) return false;
  std::size_t size = 0;
  const auto [end, error] = std::from_chars(length.data(), length.data() + length.size(), size);
  if (error != std::errc() || end != length.data() + length.size()) return false;
  out.resize(size);
  return static_cast<bool>(in_.read(out.data(), static_cast<std::streamsize>(size)));
}

bool RequestFileReader::next(RecordedRequest& out) {
  if (failed_) return false;
  if (in_.peek() == std::char_traits<char>::eof()) return false;
  std::string count;
  std::size_t headers = 0;
  bool ok = readField(out.method) && readField(out.target) && readField(count);
  if (ok) {
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), headers);
    ok = error == std::errc() && end == count.data() + count.size();
  }
  out.headers.resize(headers);
  for (std::size_t i = 0; ok && i < headers; ++i) {
    ok = readField(out.headers[i].first) && readField(out.headers[i].second);
  }
  ok = ok && readField(out.body);
  failed_ = !ok;
  return ok;
}

}  // namespace seatrelay::bench

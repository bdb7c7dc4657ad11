// The request sequence of a run, on disk: what the replay client sends. Each request is its
// method, raw target, headers as the client wrote them and body, every field written as its
// length in decimal, a line feed and its bytes, so that any body travels unchanged. The replay
// client reads the file one request at a time, so that its memory does not grow with the run.
#pragma once

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace seatrelay::bench {

struct RecordedRequest {
  std::string method;
  std::string target;  // raw, query included
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Writes `requests` to `path`, replacing it; false when it cannot be written.
bool writeRequestFile(const std::string& path, const std::vector<RecordedRequest>& requests);

// Reads a request file from its start, one request at a time.
class RequestFileReader {
 public:
  explicit RequestFileReader(const std::string& path);

  // The next request into `out`; false at the end of the file or when it cannot be read
  // (failed() tells which).
  bool next(RecordedRequest& out);
  bool failed() const { return failed_; }

 private:
  bool readField(std::string& out);

  std::ifstream in_;
  bool failed_ = false;
};

}  // namespace seatrelay::bench

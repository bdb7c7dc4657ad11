// Typed reading of one JSON object of a scenario file. Unknown member names are refused, so a
// misspelt setting is reported instead of silently ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace seatrelay::sandbox {

class FieldReader {
 public:
  // `where` names the object in error texts, e.g. "techdata.generate".
  FieldReader(const json::Value& object, std::string where);

  // Each reader leaves `out` as it is when the member is absent or null, and records the
  // first error when the member has the wrong type or range.
  void text(std::string_view name, std::string& out);
  void integer(std::string_view name, std::int64_t& out, std::int64_t min, std::int64_t max);
  void number(std::string_view name, double& out, double min, double max);
  void boolean(std::string_view name, bool& out);
  // The member itself (any type), or nullptr when absent or null.
  const json::Value* member(std::string_view name);

  // Records an error of the caller's own.
  void fail(std::string message);

  // The first error, including members that no reader asked for; nothing when all is well.
  std::optional<std::string> finish();

 private:
  const json::Value& object_;
  std::string where_;
  std::set<std::string, std::less<>> known_;
  std::optional<std::string> error_;
};

}  // namespace seatrelay::sandbox

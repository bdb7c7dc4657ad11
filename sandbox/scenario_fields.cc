// Typed, strict reading of scenario-file objects.
#include "scenario_fields.h"

#include <utility>

namespace seatrelay::sandbox {

FieldReader::FieldReader(const json::Value& object, std::string where)
    : object_(object), where_(std::move(where)) {
  if (object_.asObject() == nullptr) fail("must be a JSON object");
}

const json::Value* FieldReader::member(std::string_view name) {
  known_.emplace(name);
  const json::Value* value = object_.find(name);
  return value == nullptr || value->isNull() ? nullptr : value;
}

void FieldReader::text(std::string_view name, std::string& out) {
  const json::Value* value = member(name);
  if (value == nullptr) return;
  if (const std::string* s = value->asString()) {
    out = *s;
  } else {
    fail(std::string(name) + " must be a string");
  }
}

void FieldReader::integer(std::string_view name, std::int64_t& out, std::int64_t min,
                          std::int64_t max) {
  const json::Value* value = member(name);
  if (value == nullptr) return;
  const std::optional<std::int64_t> n = value->asInt();
  if (!n || *n < min || *n > max) {
    fail(std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
         std::to_string(max));
    return;
  }
  out = *n;
}

void FieldReader::number(std::string_view name, double& out, double min, double max) {
  const json::Value* value = member(name);
  if (value == nullptr) return;
  const std::optional<double> n = value->asDouble();
  if (!n || *n < min || *n > max) {
    fail(std::string(name) + " must be a number from " + std::to_string(min) + " to " +
         std::to_string(max));
    return;
  }
  out = *n;
}

void FieldReader::boolean(std::string_view name, bool& out) {
  const json::Value* value = member(name);
  if (value == nullptr) return;
  if (const bool* b = value->asBool()) {
    out = *b;
  } else {
    fail(std::string(name) + " must be true or false");
  }
}

void FieldReader::fail(std::string message) {
  if (!error_) error_ = where_ + ": " + std::move(message);
}

std::optional<std::string> FieldReader::finish() {
  if (const json::Object* members = object_.asObject()) {
    for (const auto& [name, value] : *members) {
      if (known_.find(name) == known_.end()) fail("unknown member \"" + name + "\"");
    }
  }
  return error_;
}

}  // namespace seatrelay::sandbox

// Canonical values and their FNV-1a hash; the hash never leaves the process, it only has to
// tell two values apart as a comparison of the texts would.
#include "salesforce/licence_digest.h"

#include <charconv>
#include <cmath>

#include "salesforce/field_dates.h"
#include "salesforce/licence_mapping.h"

namespace seatrelay::salesforce {
namespace {

constexpr std::string_view kExpiryField = "NCE_Date_expiration__c";
constexpr std::string_view kAccountField = "Compte__c";  // a create sets it, an update does not
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

void hashInto(std::uint64_t& hash, std::string_view bytes) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= kFnvPrime;
  }
  hash ^= 0xFF;  // a separator no UTF-8 text holds
  hash *= kFnvPrime;
}

std::string canonicalText(const std::string& text) {
  if (text.empty()) return "s:";
  if (const auto instant = parseInstant(text)) {
    const auto since = instant->time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(since);
    return "t:" + std::to_string(whole.count()) + "." + std::to_string((since - whole).count());
  }
  return "s:" + text;
}

}  // namespace

std::string canonicalValue(const json::Value& value) {
  switch (value.kind()) {
    case json::Value::Kind::Null:
      return "s:";
    case json::Value::Kind::String:
      return canonicalText(*value.asString());
    case json::Value::Kind::Bool:
      return *value.asBool() ? "b:1" : "b:0";
    case json::Value::Kind::Number:
      if (const auto number = value.asDouble(); number && std::isfinite(*number)) {
        std::string text = "n:";
        json::appendDouble(text, *number + 0.0);  // -0 and 0 are the same amount
        return text;
      }
      break;
    default:
      break;
  }
  return "x:" + json::write(value);
}

LicenceDigest digestOf(const Record& record) {
  LicenceDigest digest{.known = true, .fields = kFnvOffset};
  for (std::string_view name : kMappedFields) {
    const json::Value* value = record.field(name);
    if (name == kAccountField) continue;
    if (name == kExpiryField) {
      const std::string canonical = value != nullptr ? canonicalValue(*value) : "s:";
      digest.hasExpiry = canonical != "s:";
      digest.expiry = kFnvOffset;
      hashInto(digest.expiry, canonical);
      continue;
    }
    if (value == nullptr) {
      digest.known = false;
      continue;
    }
    hashInto(digest.fields, name);
    hashInto(digest.fields, canonicalValue(*value));
  }
  return digest;
}

bool changesNothing(const LicenceDigest& held, const LicenceDigest& update) {
  if (!held.known || !update.known || held.fields != update.fields) return false;
  return !update.hasExpiry || (held.hasExpiry && held.expiry == update.expiry);
}

LicenceDigest afterUpdate(const LicenceDigest& held, const LicenceDigest& update) {
  LicenceDigest now = update;
  if (!update.hasExpiry) {
    now.hasExpiry = held.hasExpiry;
    now.expiry = held.expiry;
  }
  return now;
}

}  // namespace seatrelay::salesforce

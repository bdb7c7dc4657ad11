// A licence record's mapped fields by meaning, reduced to two hashes: enough for bulk mode to
// tell that an update would change nothing, without keeping every field of every record.
// "By meaning": Salesforce gives back 2024-03-01T09:05:07.000+0000 for the 2024-03-01T09:05:07Z
// that was sent, 3.0 for 3, and null for an empty text; each pair reads the same here. Whenever
// a value cannot be read so, the digests differ and the update is sent.
#pragma once

#include <cstdint>
#include <string>

#include "platform/json.h"
#include "salesforce/licences.h"

namespace seatrelay::salesforce {

struct LicenceDigest {
  bool known = false;        // every compared field was there to read
  std::uint64_t fields = 0;  // every mapped field an update sends, the expiry date aside
  bool hasExpiry = false;    // an expiry date is held (or sent)
  std::uint64_t expiry = 0;
};

// The canonical form of a field's value: "s:" and the text for a text that is not an instant
// (null and "" both "s:"); "t:" and seconds.nanoseconds since 1970 for a text that reads as an
// ISO 8601 instant with a zone; "n:" and the shortest form of the double for a number; "b:1" or
// "b:0"; "x:" and the JSON text for anything else.
std::string canonicalValue(const json::Value& value);

// The digest of a licence record as loaded by a query that read the mapped fields, or as an
// update or a create sends it. Not known when a compared field is absent.
LicenceDigest digestOf(const Record& record);

// Whether an update whose digest is `update` would leave a record whose digest is `held` as it
// is: both known, the same fields, and the same expiry date when the update sends one (an
// update without one leaves the record's as it is).
bool changesNothing(const LicenceDigest& held, const LicenceDigest& update);

// What a record holds after `update` was accepted.
LicenceDigest afterUpdate(const LicenceDigest& held, const LicenceDigest& update);

}  // namespace seatrelay::salesforce

// What a run leaves in the sandbox, in a form two runs can be compared by: the licence records
// keyed by ExternalId__c with every field but Id and Name (Salesforce numbers new records in
// the order their creates arrive, which batches sent side by side change), and the documents
// byte for byte but for their sf_id and sf_name, which name the licence record they point at
// by its key.
// Bulk mode promises to leave exactly what single mode leaves; the replay client, what the run
// it replays left. Also the change the bulk benchmark makes to held licence records between
// two runs, keeping their Ids and Names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server.h"

namespace seatrelay::bench {

struct SandboxState {
  // ExternalId__c -> field name -> the value's compact JSON, Id and Name left out.
  std::map<std::string, std::map<std::string, std::string>> licences;
  std::int64_t licenceRecords = 0;               // records held, duplicates of a key included
  std::map<std::string, std::string> documents;  // id -> source, its licence named by key
};

SandboxState captureState(sandbox::Sandbox& box);

// The differences of `other` from `reference`, at most `limit` of them described (the rest
// counted in the last line); empty when the two are the same.
std::vector<std::string> stateDifferences(const SandboxState& reference, const SandboxState& other,
                                          std::size_t limit);

// Changes the Quantit__c of `count` of the records `box` holds, spread evenly over them, as a
// user editing them in Salesforce would; every record keeps its Id and Name and its place.
// Returns the records whose Id or Name did not survive (0 when setRecords keeps them).
std::int64_t changeQuantities(sandbox::Sandbox& box, std::int64_t count);

}  // namespace seatrelay::bench

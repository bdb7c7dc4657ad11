// The licence lookup of a run: LicenceIndex::matchExternalID against the first-match walk over
// the same records, for an org of 2,000 and of 20,000 licence records,
// with keys that are found (spread over the whole list) and keys that are not (a create).
// The walk costs a pass over half the list per found key and the whole list per missing one;
// a run makes one lookup per subscription, so the walk would make a large run quadratic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "salesforce/licence_index.h"
#include "salesforce/licences.h"

namespace {

using seatrelay::salesforce::LicenceIndex;
using seatrelay::salesforce::Record;

constexpr std::int64_t kSmallOrg = 2000;
constexpr std::int64_t kLargeOrg = 20000;
// Keys looked up per iteration; spread evenly over the list so that a walk meets records at
// every position.
constexpr std::int64_t kLookupsPerIteration = 64;

// The walk the index replaces: the first record of `db` whose ExternalId__c equals the key.
const Record* walkToExternalID(const std::vector<Record>& db, std::string_view key) {
  for (const Record& record : db) {
    if (record.text("ExternalId__c") == key) return &record;
  }
  return nullptr;
}

// A subscription key as Tech Data gives them: "<customer id>-<number>".
std::string key(std::int64_t i, bool present) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld-%04lld",
                static_cast<long long>(present ? 5000001 : 7000001) + i / 100,
                static_cast<long long>(i % 100 + 1));
  return text;
}

// A licence record as the query loads it: attributes, Name, Id, ExternalId__c, Compte__c.
std::vector<Record> licenceRecords(std::int64_t count) {
  std::vector<Record> records;
  records.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    char id[32];
    char name[32];
    std::snprintf(id, sizeof id, "a0Xsb%010lldAAA", static_cast<long long>(i + 1));
    std::snprintf(name, sizeof name, "LIC-%06lld", static_cast<long long>(i + 1));
    Record record;
    record.objectName = "Licence_Microsoft_365__c";
    record.set(
        "attributes",
        seatrelay::json::Object{
            {"type", "Licence_Microsoft_365__c"},
            {"url", std::string("/services/data/v51.0/sobjects/Licence_Microsoft_365__c/") + id}});
    record.set("Name", std::string(name));
    record.set("Id", std::string(id));
    record.set("ExternalId__c", key(i, true));
    record.set("Compte__c", "001sb0000000042AAA");
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<std::string> lookupKeys(std::int64_t count, bool present) {
  std::vector<std::string> keys;
  for (std::int64_t k = 0; k < kLookupsPerIteration; ++k) {
    keys.push_back(key(k * count / kLookupsPerIteration, present));
  }
  return keys;
}

template <typename Lookup>
void runLookups(benchmark::State& state, bool present, Lookup lookup) {
  const std::vector<std::string> keys = lookupKeys(state.range(0), present);
  for (auto _ : state) {
    std::int64_t found = 0;
    for (const std::string& k : keys) found += lookup(k) ? 1 : 0;
    if (found != (present ? kLookupsPerIteration : 0)) state.SkipWithError("wrong lookup result");
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kLookupsPerIteration);
}

void indexHit(benchmark::State& state) {
  const LicenceIndex index(licenceRecords(state.range(0)));
  runLookups(state, true, [&](const std::string& k) { return index.matchExternalID(k); });
}

void indexMiss(benchmark::State& state) {
  const LicenceIndex index(licenceRecords(state.range(0)));
  runLookups(state, false, [&](const std::string& k) { return index.matchExternalID(k); });
}

void walkHit(benchmark::State& state) {
  const std::vector<Record> records = licenceRecords(state.range(0));
  runLookups(state, true, [&](const std::string& k) { return walkToExternalID(records, k); });
}

void walkMiss(benchmark::State& state) {
  const std::vector<Record> records = licenceRecords(state.range(0));
  runLookups(state, false, [&](const std::string& k) { return walkToExternalID(records, k); });
}

BENCHMARK(indexHit)->Arg(kSmallOrg)->Arg(kLargeOrg);
BENCHMARK(indexMiss)->Arg(kSmallOrg)->Arg(kLargeOrg);
BENCHMARK(walkHit)->Arg(kSmallOrg)->Arg(kLargeOrg);
BENCHMARK(walkMiss)->Arg(kSmallOrg)->Arg(kLargeOrg);

}  // namespace

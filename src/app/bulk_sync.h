// Bulk mode: the same decisions as a run that writes one record and one document at a time,
// sent in batches. Creates and updates travel as sObject Collections (200 records a request),
// the new records' Names come back in one retrieve per 200, and documents go in _bulk requests
// (500 documents, within _bulk's 1,000 and 8 MiB) after the licence writes they depend on. An
// update that would change nothing is not sent and is counted as unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/targets.h"
#include "notifs/report.h"
#include "platform/http_client.h"
#include "salesforce/licence_index.h"
#include "techdata/records.h"

namespace seatrelay::app {

// The most writes of each kind held before they are sent.
inline constexpr std::size_t kBulkSalesforceBatch = 200;
// Documents are held 500 at a time: half of what one _bulk request may carry (1,000), which
// halves what a run holds for a hundredth of a request per subscription more.
inline constexpr std::size_t kBulkDocumentBatch = 500;

class BulkSync {
 public:
  // Writes through `http` and `session` to `targets`; finds and adds records in `licences`;
  // counts into `report` (CreatedSF, UpdatedSF, UpdatedElastic, UnchangedSF) and
  // `refusedUpdates`. All must outlive the BulkSync.
  BulkSync(platform::HttpClient& http, salesforce::Session& session,
           salesforce::LicenceIndex& licences, const Targets& targets, notifs::Report& report,
           std::int64_t& refusedUpdates);

  // Decides for one subscription as a single write would, and holds its writes; sends what is
  // held first when the key already has a write held (so that it ends as written one by one),
  // and after, a batch that is full: creates or updates at 200, documents at 1,000 (with the
  // creates before them).
  void add(const std::string& key, techdata::Subscription subscription);

  // Sends every write held: creates (and the retrieve of their Names), updates, documents.
  // A refused create, or a document not written, stops the run as in single mode.
  void flush();

 private:
  struct Create {
    std::string key;
    salesforce::Record record;
    salesforce::LicenceDigest digest;
    std::size_t document;  // its subscription among documents_
  };
  struct Update {
    std::string key;
    salesforce::Record record;
    salesforce::LicenceDigest digest;
  };
  // A document held: its text, written at once unless its subscription waits for the Id and
  // Name of a create held (then the subscription is kept and written after the create).
  struct Document {
    std::string key;
    std::string json;
    std::unique_ptr<techdata::Subscription> waiting;
  };

  void sendCreates();
  void sendUpdates();
  void sendDocuments();

  platform::HttpClient& http_;
  salesforce::Session& session_;
  salesforce::LicenceIndex& licences_;
  const Targets& targets_;
  notifs::Report& report_;
  std::int64_t& refusedUpdates_;

  std::vector<Create> creates_;
  std::vector<Update> updates_;
  std::vector<Document> documents_;
  std::unordered_set<std::string> heldKeys_;  // keys with a licence write held
};

}  // namespace seatrelay::app

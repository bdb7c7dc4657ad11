// Bulk mode: the plans carried out in batches. Creates and updates travel as sObject
// Collections (200 records a request), the new records' Names come back in one retrieve per
// 200, and documents go in _bulk requests (500 documents, within _bulk's 1,000 and 8 MiB) after
// the licence writes they depend on. A record the plan leaves unchanged is not sent.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/subscription_writer.h"

namespace seatrelay::app {

// The most writes of each kind held before they are sent.
inline constexpr std::size_t kBulkSalesforceBatch = 200;
// Documents are held 500 at a time: half of what one _bulk request may carry (1,000), which
// halves what a run holds for a hundredth of a request per subscription more.
inline constexpr std::size_t kBulkDocumentBatch = 500;

class BatchingWriter final : public SubscriptionWriter {
 public:
  // Plans must carry their records (a planner that compares fields).
  explicit BatchingWriter(const WriterContext& context);

  // Sends what is held when `key` has a licence write held, so that the key's next decision
  // sees its outcome, as when written one by one.
  void settle(const std::string& key) override;
  // Holds the plan's writes; each kind goes when its batch is full: creates or updates at 200,
  // documents at 500 (with the creates before them).
  void write(salesforce::LicencePlan plan) override;
  // Sends every write held: creates (and the retrieve of their Names), updates, documents.
  void flush() override;
  std::vector<std::string> deleteDocuments(const std::vector<std::string>& ids) override;
  WriteTally tally() const override { return tally_; }
  bool close(const notifs::Report& report) override;

 private:
  // A create or update held: what it sends. A create's plan waits among documents_.
  struct HeldLicenceWrite {
    std::string key;
    salesforce::Record record;
    salesforce::LicenceDigest sent;
    std::size_t document = 0;  // creates: the place of its plan among documents_
  };
  // A document held: its text, written at once unless its subscription waits for the Id and
  // Name of a create held (then the plan is kept and written after the create).
  struct Document {
    std::string key;
    std::string json;
    std::unique_ptr<salesforce::LicencePlan> waiting;
  };

  void sendCreates();
  void sendUpdates();
  void sendDocuments();

  platform::HttpClient& http_;
  salesforce::Session& session_;
  salesforce::LicencePlanner& planner_;
  const Targets& targets_;
  WriteTally tally_;

  std::vector<HeldLicenceWrite> creates_;
  std::vector<HeldLicenceWrite> updates_;
  std::vector<Document> documents_;
  std::unordered_set<std::string> heldKeys_;  // keys with a licence write held
};

}  // namespace seatrelay::app

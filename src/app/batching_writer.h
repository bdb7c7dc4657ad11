// Bulk mode: the plans carried out in batches. Creates and updates travel as sObject
// Collections (200 records a request), the new records' Names come back in one retrieve per
// 200, and documents go in _bulk requests (500 documents, within _bulk's 1,000 and 8 MiB) after
// the licence writes they depend on. A record the plan leaves unchanged is not sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/subscription_writer.h"
#include "salesforce/api/collections.h"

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
  // Waits for the batches under way.
  ~BatchingWriter() override;

  // Sends what is held when `key` has a licence write held or under way, so that the key's
  // next decision sees its outcome, as when written one by one.
  void settle(const std::string& key) override;
  // Holds the plan's writes; each kind goes when its batch is full: creates or updates at 200,
  // documents at 500 (with the creates before them).
  void write(salesforce::LicencePlan plan) override;
  // Sends every write held: creates (and the retrieve of their Names), updates, documents.
  void flush() override;
  void settleInFlight() override;
  std::vector<std::string> deleteDocuments(const std::vector<std::string>& ids) override;
  WriteTally tally() const override;
  bool close(const notifs::Report& report) override;

 private:
  struct Document;
  // A create or update held: what it sends. A create's plan waits among documents_.
  struct HeldLicenceWrite {
    std::string key;
    salesforce::Record record;
    salesforce::LicenceDigest sent;
    Document* document = nullptr;  // creates: its plan, held among the documents
    std::string id{};              // updates: the record's Id, once its record is sent
  };
  // A document held: its text, written at once unless its subscription waits for the Id and
  // Name of a create held (then the plan is kept and written after the create).
  struct Document {
    std::string key;
    std::string json;
    std::unique_ptr<salesforce::LicencePlan> waiting;
  };
  // What Salesforce answered to one batch of creates or updates, and the session that sent it.
  struct BatchAnswer {
    std::optional<platform::Expected<std::vector<salesforce::api::ItemResult>>> results;
    std::vector<std::optional<salesforce::Record>> named;  // creates: the new records' Names
    std::optional<salesforce::Session> session;            // a copy that sent from another thread
    std::exception_ptr stop;                               // a fatal line met while sending
  };
  // A batch sent: its writes, and its answer now or to come.
  struct SentBatch {
    std::vector<HeldLicenceWrite> writes;
    std::future<BatchAnswer> answer;
  };

  void sendCreates();
  void sendUpdates();
  // Closes the batch of documents held: written at once, or (with the pools) once the creates
  // it waits for are answered.
  void sendDocuments();
  // Writes the batches whose creates are answered; `all` waits for the creates of every one,
  // and so does a run that holds more batches than the index's pool carries.
  void sendReadyDocuments(bool all);
  void writeDocuments(std::deque<Document> held);
  // Takes the answer of the oldest batch sent.
  void takeOldest(std::deque<SentBatch>& sent, bool creates);
  // Sends one batch, at once or on the Salesforce pool.
  void sendBatch(std::vector<HeldLicenceWrite> writes, bool creates);
  // What the answers of the batches sent say, in the order they were sent: `all` waits for
  // every one, otherwise only the answers already there are taken.
  void takeAnswers(std::deque<SentBatch>& sent, bool creates, bool all);
  void takeCreated(std::vector<HeldLicenceWrite>& writes, BatchAnswer answer);
  void takeUpdated(std::vector<HeldLicenceWrite>& writes, BatchAnswer answer);
  // Waits until no batch is under way.
  void drainPools();
  // Stops the run the way the first failed document batch under way stopped it, if one did.
  void stopAfterFailedBatch();

  platform::HttpClient& http_;
  salesforce::Session& session_;
  salesforce::LicencePlanner& planner_;
  const Targets& targets_;
  WriteTally tally_;

  std::vector<HeldLicenceWrite> creates_;
  std::vector<HeldLicenceWrite> updates_;
  std::deque<Document> documents_;            // a deque: the creates point at their documents
  std::unordered_set<std::string> heldKeys_;  // keys with a licence write held or under way

  // Batches under way on the pools (HTTP_CONCURRENCY above 1).
  platform::RequestPool* salesforcePool_;
  platform::RequestPool* indexPool_;
  std::deque<SentBatch> createsSent_;
  std::deque<SentBatch> updatesSent_;
  std::uint64_t createBatchesSent_ = 0;
  std::uint64_t createBatchesTaken_ = 0;
  // Document batches closed while creates they wait for are under way.
  struct WaitingDocuments {
    std::deque<Document> documents;
    std::uint64_t createBatches = 0;  // create batches sent when it closed: all must be answered
  };
  std::deque<WaitingDocuments> waitingDocuments_;
  struct BatchesUnderWay {
    std::mutex mutex;
    std::int64_t written = 0;   // documents of the batches that ended well
    std::exception_ptr failed;  // the stop of the first batch that failed
  };
  std::shared_ptr<BatchesUnderWay> underWay_ = std::make_shared<BatchesUnderWay>();
};

}  // namespace seatrelay::app

// CHANGES_FILE: what a run changed, as finance and account teams ask after each run. JSON Lines,
// in the order the run met the subscriptions: each licence record created (with the fields it
// was sent), each update that changed a field (the field, before and after), then the licence
// records no subscription carried any more, the documents deleted, and a closing line with the
// counts. It follows the licence plans and their outcomes (a refused update changed nothing),
// and is replaced atomically at the end of the run, completed or stopped.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/expected.h"
#include "salesforce/licence_plan.h"

namespace seatrelay::app {

class ChangeLog final : public salesforce::PlanObserver {
 public:
  // What the file counts; also the run's closing lines, summary and record.
  struct Totals {
    std::int64_t created = 0;
    std::int64_t updated = 0;
    std::int64_t seatsAdded = 0;    // seats of the records created, and of updates that add
    std::int64_t seatsRemoved = 0;  // seats of updates that remove, as a positive number
    std::int64_t orphanLicences = 0;
    std::int64_t deletedDocuments = 0;
  };

  // A log whose file is `path`; its working files go beside it. An error naming the path when
  // they cannot be made.
  static platform::Expected<std::unique_ptr<ChangeLog>> open(const std::string& path);
  ~ChangeLog() override;
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;

  // The end customer whose subscriptions the run walks from now on (its company name).
  void enterCustomer(std::string companyName) { customer_ = std::move(companyName); }

  void decided(const salesforce::LicencePlan& plan,
               const std::optional<salesforce::LicenceView>& held) override;
  void created(const salesforce::LicencePlan& plan) override;
  void updateAnswered(std::string_view key, bool accepted) override;

  // A licence record loaded at the start whose key no subscription of the run carried.
  void orphan(std::string_view key, std::string_view id, std::string_view name);
  // A document the run deleted (a dry run: would delete).
  void deletedDocument(std::string_view id);

  const Totals& totals() const { return totals_; }

  // Writes the file, `completed` or stopped, replacing the one before whole: the lines in the
  // order met, then the orphans and the deleted documents, then the closing line. Call once.
  platform::Expected<bool> finish(bool completed);

 private:
  // One of the working files: a temporary file beside the changes file.
  struct WorkFile {
    std::FILE* file = nullptr;
    std::string path;
  };

  ChangeLog(std::string path, WorkFile creates, WorkFile updates, WorkFile tail);
  // Writes one line, led by its place in the order the run met it.
  void put(WorkFile& to, std::uint64_t order, const std::string& line);

  struct PendingCreate {
    std::uint64_t order;
    std::string customer;
  };
  struct PendingUpdate {
    std::uint64_t order;
    std::string line;
    std::int64_t seats;
  };

  const std::string path_;
  // Creates and updates are answered in the order met within each kind, but bulk mode answers
  // the two kinds at different times: each kind has its file, merged by order at the end.
  WorkFile creates_;
  WorkFile updates_;
  WorkFile tail_;  // orphans and deleted documents
  std::uint64_t nextOrder_ = 0;
  std::string customer_;
  std::unordered_map<std::string, PendingCreate> pendingCreates_;
  std::unordered_map<std::string, PendingUpdate> pendingUpdates_;
  Totals totals_;
  bool failed_ = false;  // a working file could not be written
};

}  // namespace seatrelay::app

// Holding and sending the writes of bulk mode. Every line a single run writes for a record is
// written here too, at the moment its outcome is known.
#include "app/batching_writer.h"

#include <algorithm>
#include <optional>

#include "app/write_lines.h"
#include "platform/log.h"
#include "salesforce/api/collections.h"
#include "searchindex/bulk_store.h"

namespace seatrelay::app {
namespace {

void diagnose(const std::string& line) { platform::diagnostics().print("salesforce: " + line); }

// A document's text to hold until its batch goes, in no more memory than it needs.
std::string heldJson(const techdata::Subscription& subscription) {
  std::string json = techdata::toJson(subscription);
  json.shrink_to_fit();
  return json;
}

}  // namespace

BatchingWriter::BatchingWriter(const WriterContext& context)
    : http_(context.http),
      session_(context.session),
      planner_(context.planner),
      targets_(context.targets),
      salesforcePool_(context.salesforcePool),
      indexPool_(context.indexPool) {
  tally_.unchanged = 0;
}

BatchingWriter::~BatchingWriter() { drainPools(); }

void BatchingWriter::drainPools() {
  if (salesforcePool_ != nullptr) salesforcePool_->drain();
  if (indexPool_ != nullptr) indexPool_->drain();
}

void BatchingWriter::settleInFlight() {
  drainPools();
  // The licence batches Salesforce carried out are counted and logged as with one request at a
  // time; a refusal among them stops nothing more.
  try {
    takeAnswers(createsSent_, /*creates=*/true, /*all=*/true);
    takeAnswers(updatesSent_, /*creates=*/false, /*all=*/true);
  } catch (...) {
  }
}

WriteTally BatchingWriter::tally() const {
  WriteTally tally = tally_;
  std::lock_guard lock(underWay_->mutex);
  tally.documents += underWay_->written;
  return tally;
}

void BatchingWriter::stopAfterFailedBatch() {
  std::exception_ptr failed;
  {
    std::lock_guard lock(underWay_->mutex);
    failed = underWay_->failed;
  }
  if (failed) std::rethrow_exception(failed);
}

void BatchingWriter::settle(const std::string& key) {
  if (heldKeys_.contains(key)) flush();
}

void BatchingWriter::write(salesforce::LicencePlan plan) {
  stopAfterFailedBatch();
  takeAnswers(createsSent_, /*creates=*/true, /*all=*/false);
  takeAnswers(updatesSent_, /*creates=*/false, /*all=*/false);
  sendReadyDocuments(/*all=*/false);
  bool waitsForCreate = false;  // its document needs the Id and Name of a create held
  switch (plan.action) {
    case salesforce::LicenceAction::DocumentOnly:
      break;
    case salesforce::LicenceAction::Unchanged:
      ++*tally_.unchanged;
      break;
    case salesforce::LicenceAction::Update:
      if (plan.subscription.SfID.empty()) {
        logRefusedUpdate(plan.subscription.SfID);
        ++tally_.refusedUpdates;
        planner_.refused(plan.key);
        break;
      }
      updates_.push_back({plan.key, std::move(*plan.record), plan.sent});
      heldKeys_.insert(plan.key);
      break;
    case salesforce::LicenceAction::Create:
      creates_.push_back({plan.key, std::move(*plan.record), plan.sent});
      heldKeys_.insert(plan.key);
      waitsForCreate = true;
      break;
  }
  plan.record.reset();
  if (waitsForCreate) {
    std::string key = plan.key;
    documents_.push_back(
        {std::move(key), {}, std::make_unique<salesforce::LicencePlan>(std::move(plan))});
    creates_.back().document = &documents_.back();
  } else {
    documents_.push_back({std::move(plan.key), heldJson(plan.subscription), nullptr});
  }
  // Each kind goes when its batch is full. Documents wait for the creates before them (they
  // carry the new records' Names), not for the updates: an updated record's Id and Name are
  // known already, so updates gather across pages until 200 are held.
  if (creates_.size() >= kBulkSalesforceBatch) sendCreates();
  if (updates_.size() >= kBulkSalesforceBatch) sendUpdates();
  if (documents_.size() >= kBulkDocumentBatch) {
    sendCreates();
    sendDocuments();
  }
}

void BatchingWriter::flush() {
  sendCreates();
  sendUpdates();
  sendDocuments();
  sendReadyDocuments(/*all=*/true);
  takeAnswers(updatesSent_, /*creates=*/false, /*all=*/true);
  drainPools();
  stopAfterFailedBatch();
}

std::vector<std::string> BatchingWriter::deleteDocuments(const std::vector<std::string>& ids) {
  return searchindex::deleteDocumentsInBulk(http_, targets_.index, ids);
}

bool BatchingWriter::close(const notifs::Report& report) {
  return closeWrittenRun(http_, targets_.teams, report, session_.apiUsage());
}

void BatchingWriter::sendCreates() {
  if (creates_.empty()) return;
  stopAfterFailedBatch();
  for (std::size_t first = 0; first < creates_.size(); first += kBulkSalesforceBatch) {
    const std::size_t end = std::min(creates_.size(), first + kBulkSalesforceBatch);
    std::vector<HeldLicenceWrite> batch;
    for (std::size_t i = first; i < end; ++i) batch.push_back(std::move(creates_[i]));
    sendBatch(std::move(batch), /*creates=*/true);
  }
  creates_.clear();
}

void BatchingWriter::sendUpdates() {
  if (updates_.empty()) return;
  stopAfterFailedBatch();
  for (std::size_t first = 0; first < updates_.size(); first += kBulkSalesforceBatch) {
    const std::size_t end = std::min(updates_.size(), first + kBulkSalesforceBatch);
    std::vector<HeldLicenceWrite> batch;
    for (std::size_t i = first; i < end; ++i) batch.push_back(std::move(updates_[i]));
    sendBatch(std::move(batch), /*creates=*/false);
  }
  updates_.clear();
}

void BatchingWriter::sendBatch(std::vector<HeldLicenceWrite> writes, bool creates) {
  std::vector<salesforce::Record> records;
  records.reserve(writes.size());
  for (HeldLicenceWrite& write : writes) {
    if (!creates) write.id = write.record.text("Id");
    records.push_back(std::move(write.record));
  }
  // The requests of one batch; what their answers mean is read on the run's thread.
  auto send = [objectName = planner_.objectName(), creates](
                  salesforce::Session& session, std::vector<salesforce::Record> sending) {
    BatchAnswer answer;
    answer.results = creates ? salesforce::api::createRecords(session, sending)
                             : salesforce::api::updateRecords(session, sending);
    sending = {};
    if (!creates || !*answer.results) return answer;
    // The new records' Names, read back as the single create reads each one back.
    std::vector<std::string> ids;
    for (const auto& result : **answer.results) {
      if (result.success && !result.id.empty()) ids.push_back(result.id);
    }
    if (!ids.empty()) {
      auto retrieved =
          salesforce::api::retrieveRecords(session, objectName, ids, {std::string_view("Name")});
      if (retrieved) answer.named = std::move(*retrieved);
    }
    return answer;
  };
  if (salesforcePool_ == nullptr) {
    BatchAnswer answer = send(session_, std::move(records));
    creates ? takeCreated(writes, std::move(answer)) : takeUpdated(writes, std::move(answer));
    return;
  }
  if (creates) ++createBatchesSent_;
  auto promise = std::make_shared<std::promise<BatchAnswer>>();
  std::deque<SentBatch>& sent = creates ? createsSent_ : updatesSent_;
  sent.push_back({std::move(writes), promise->get_future()});
  // The copy shares the session's sign-ins: a 401 met by several batches signs in once.
  salesforcePool_->run([promise, send, copy = session_.through(http_),
                        records = std::move(records)](platform::HttpClient& http) mutable {
    salesforce::Session mine = copy.through(http);
    BatchAnswer answer;
    try {
      answer = send(mine, std::move(records));
    } catch (...) {
      answer.stop = std::current_exception();
    }
    answer.session.emplace(std::move(mine));
    promise->set_value(std::move(answer));
  });
  // No more batches under way than the pool carries at once.
  while (sent.size() > static_cast<std::size_t>(salesforcePool_->limit())) {
    takeOldest(sent, creates);
  }
}

void BatchingWriter::takeOldest(std::deque<SentBatch>& sent, bool creates) {
  SentBatch oldest = std::move(sent.front());
  sent.pop_front();
  creates ? takeCreated(oldest.writes, oldest.answer.get())
          : takeUpdated(oldest.writes, oldest.answer.get());
}

void BatchingWriter::takeAnswers(std::deque<SentBatch>& sent, bool creates, bool all) {
  while (!sent.empty()) {
    if (!all &&
        sent.front().answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      return;
    }
    takeOldest(sent, creates);
  }
}

void BatchingWriter::takeCreated(std::vector<HeldLicenceWrite>& writes, BatchAnswer answer) {
  if (answer.session) session_.adopt(*answer.session);
  if (answer.stop) std::rethrow_exception(answer.stop);
  const std::string& objectName = planner_.objectName();
  const auto& results = *answer.results;
  if (!results) {
    diagnose("create " + objectName + ": " + results.error());
    stopOnRefusedCreate();
  }
  const std::vector<std::optional<salesforce::Record>>& named = answer.named;
  std::size_t nextNamed = 0;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const auto& result = (*results)[i];
    if (!result.success || result.id.empty()) {
      diagnose("create " + objectName + ": not accepted (" + result.error + ")");
      stopOnRefusedCreate();
    }
    const std::size_t at = nextNamed++;
    std::string name = at < named.size() && named[at] ? named[at]->text("Name") : "";
    if (name.empty()) stopOnRefusedCreate();
    Document& document = *writes[i].document;
    salesforce::LicencePlan& plan = *document.waiting;
    planner_.created(plan, result.id, std::move(name));
    logCreated(plan.subscription.SfName);
    ++tally_.created;
    document.json = heldJson(plan.subscription);
    document.waiting.reset();
  }
  for (const HeldLicenceWrite& create : writes) heldKeys_.erase(create.key);
  ++createBatchesTaken_;
}

void BatchingWriter::takeUpdated(std::vector<HeldLicenceWrite>& writes, BatchAnswer answer) {
  if (answer.session) session_.adopt(*answer.session);
  if (answer.stop) std::rethrow_exception(answer.stop);
  const std::string& objectName = planner_.objectName();
  const auto& results = *answer.results;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    const std::string& id = writes[i].id;
    const bool accepted = results && (*results)[i].success;
    if (!accepted) {
      diagnose("update " + objectName + ": " + id + " not accepted (" +
               (results ? (*results)[i].error : results.error()) + ")");
      logRefusedUpdate(id);
      ++tally_.refusedUpdates;
      planner_.refused(writes[i].key);
      continue;
    }
    ++tally_.updated;
    planner_.updated(writes[i].key, writes[i].sent);
  }
  for (const HeldLicenceWrite& update : writes) heldKeys_.erase(update.key);
}

void BatchingWriter::sendDocuments() {
  if (salesforcePool_ == nullptr) {
    // One request at a time: the creates before these documents were answered when sent.
    writeDocuments(std::move(documents_));
    documents_.clear();
    return;
  }
  if (!documents_.empty()) {
    waitingDocuments_.push_back({std::move(documents_), createBatchesSent_});
    documents_.clear();
  }
  sendReadyDocuments(/*all=*/false);
}

void BatchingWriter::sendReadyDocuments(bool all) {
  while (!waitingDocuments_.empty()) {
    WaitingDocuments& oldest = waitingDocuments_.front();
    // Every document's create must have been answered: it carries the new record's Name.
    const bool mustWait =
        all || waitingDocuments_.size() > static_cast<std::size_t>(salesforcePool_->limit());
    while (createBatchesTaken_ < oldest.createBatches && !createsSent_.empty()) {
      if (!mustWait && createsSent_.front().answer.wait_for(std::chrono::seconds(0)) !=
                           std::future_status::ready) {
        return;
      }
      takeOldest(createsSent_, /*creates=*/true);
    }
    std::deque<Document> ready = std::move(oldest.documents);
    waitingDocuments_.pop_front();
    writeDocuments(std::move(ready));
  }
}

void BatchingWriter::writeDocuments(std::deque<Document> held) {
  if (held.empty()) return;
  std::vector<searchindex::BulkDocument> documents;
  documents.reserve(held.size());
  for (Document& document : held) {
    if (document.waiting) document.json = techdata::toJson(document.waiting->subscription);
    documents.push_back({std::move(document.key), std::move(document.json)});
  }
  held.clear();
  const auto written = static_cast<std::int64_t>(documents.size());
  if (indexPool_ == nullptr) {
    searchindex::writeDocumentsInBulk(http_, targets_.index, std::move(documents));
    tally_.documents += written;
    return;
  }
  // The batch goes while the walk goes on. A batch that fails stops the run as it would have
  // with one request at a time, at the next write: the batches after it are not sent.
  stopAfterFailedBatch();
  indexPool_->run([underWay = underWay_, &index = targets_.index, written,
                   documents = std::move(documents)](platform::HttpClient& http) mutable {
    {
      std::lock_guard lock(underWay->mutex);
      if (underWay->failed) return;
    }
    try {
      searchindex::writeDocumentsInBulk(http, index, std::move(documents));
      std::lock_guard lock(underWay->mutex);
      underWay->written += written;
    } catch (...) {
      std::lock_guard lock(underWay->mutex);
      if (!underWay->failed) underWay->failed = std::current_exception();
    }
  });
}

}  // namespace seatrelay::app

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
      targets_(context.targets) {
  tally_.unchanged = 0;
}

void BatchingWriter::settle(const std::string& key) {
  if (heldKeys_.contains(key)) flush();
}

void BatchingWriter::write(salesforce::LicencePlan plan) {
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
      creates_.push_back({plan.key, std::move(*plan.record), plan.sent, documents_.size()});
      heldKeys_.insert(plan.key);
      waitsForCreate = true;
      break;
  }
  plan.record.reset();
  if (waitsForCreate) {
    std::string key = plan.key;
    documents_.push_back(
        {std::move(key), {}, std::make_unique<salesforce::LicencePlan>(std::move(plan))});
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
}

std::vector<std::string> BatchingWriter::deleteDocuments(const std::vector<std::string>& ids) {
  return searchindex::deleteDocumentsInBulk(http_, targets_.index, ids);
}

bool BatchingWriter::close(const notifs::Report& report) {
  return closeWrittenRun(http_, targets_.teams, report, session_.apiUsage());
}

void BatchingWriter::sendCreates() {
  const std::string& objectName = planner_.objectName();
  for (std::size_t first = 0; first < creates_.size(); first += kBulkSalesforceBatch) {
    const std::size_t end = std::min(creates_.size(), first + kBulkSalesforceBatch);
    std::vector<salesforce::Record> records;
    for (std::size_t i = first; i < end; ++i) records.push_back(std::move(creates_[i].record));
    const auto results = salesforce::api::createRecords(session_, records);
    records = {};
    if (!results) {
      diagnose("create " + objectName + ": " + results.error());
      stopOnRefusedCreate();
    }
    // The new records' Names, read back as the single create reads each one back.
    std::vector<std::string> ids;
    for (const auto& result : *results) {
      if (result.success && !result.id.empty()) ids.push_back(result.id);
    }
    std::vector<std::optional<salesforce::Record>> named;
    if (!ids.empty()) {
      auto retrieved =
          salesforce::api::retrieveRecords(session_, objectName, ids, {std::string_view("Name")});
      if (retrieved) named = std::move(*retrieved);
    }
    std::size_t nextNamed = 0;
    for (std::size_t i = first; i < end; ++i) {
      const auto& result = (*results)[i - first];
      if (!result.success || result.id.empty()) {
        diagnose("create " + objectName + ": not accepted (" + result.error + ")");
        stopOnRefusedCreate();
      }
      const std::size_t at = nextNamed++;
      std::string name = at < named.size() && named[at] ? named[at]->text("Name") : "";
      if (name.empty()) stopOnRefusedCreate();
      Document& document = documents_[creates_[i].document];
      salesforce::LicencePlan& plan = *document.waiting;
      planner_.created(plan, result.id, std::move(name));
      logCreated(plan.subscription.SfName);
      ++tally_.created;
      document.json = heldJson(plan.subscription);
      document.waiting.reset();
    }
  }
  for (const HeldLicenceWrite& create : creates_) heldKeys_.erase(create.key);
  creates_.clear();
}

void BatchingWriter::sendUpdates() {
  const std::string& objectName = planner_.objectName();
  for (std::size_t first = 0; first < updates_.size(); first += kBulkSalesforceBatch) {
    const std::size_t end = std::min(updates_.size(), first + kBulkSalesforceBatch);
    std::vector<salesforce::Record> records;
    std::vector<std::string> ids;
    for (std::size_t i = first; i < end; ++i) {
      ids.push_back(updates_[i].record.text("Id"));
      records.push_back(std::move(updates_[i].record));
    }
    const auto results = salesforce::api::updateRecords(session_, records);
    records = {};
    for (std::size_t i = first; i < end; ++i) {
      const std::string& id = ids[i - first];
      const bool accepted = results && (*results)[i - first].success;
      if (!accepted) {
        diagnose("update " + objectName + ": " + id + " not accepted (" +
                 (results ? (*results)[i - first].error : results.error()) + ")");
        logRefusedUpdate(id);
        ++tally_.refusedUpdates;
        planner_.refused(updates_[i].key);
        continue;
      }
      ++tally_.updated;
      planner_.updated(updates_[i].key, updates_[i].sent);
    }
  }
  for (const HeldLicenceWrite& update : updates_) heldKeys_.erase(update.key);
  updates_.clear();
}

void BatchingWriter::sendDocuments() {
  if (documents_.empty()) return;
  std::vector<searchindex::BulkDocument> documents;
  documents.reserve(documents_.size());
  for (Document& document : documents_) {
    if (document.waiting) document.json = techdata::toJson(document.waiting->subscription);
    documents.push_back({std::move(document.key), std::move(document.json)});
  }
  documents_.clear();
  const auto written = static_cast<std::int64_t>(documents.size());
  searchindex::writeDocumentsInBulk(http_, targets_.index, std::move(documents));
  tally_.documents += written;
}

}  // namespace seatrelay::app

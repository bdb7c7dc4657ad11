// Holding and sending the writes of bulk mode. Every line a single run writes for a record is
// written here too, at the moment its outcome is known.
#include "app/bulk_sync.h"

#include <algorithm>

#include "platform/log.h"
#include "salesforce/api/collections.h"
#include "salesforce/licence_mapping.h"
#include "searchindex/bulk_store.h"

namespace seatrelay::app {
namespace {

using platform::console;

constexpr std::string_view kMicrosoft = "Microsoft";
constexpr std::string_view kRefusedCreate =
    "Salesforce ne veut pas créer ma Techdata Subscription 🙄. Ok je sors... 🚪 🚶";
constexpr std::string_view kRefusedUpdate =
    "Pendant dans la mise à jour de la Techdata Subscription avec l'ID :";

void diagnose(const std::string& line) { platform::diagnostics().print("salesforce: " + line); }

// A document's text to hold until its batch goes, in no more memory than it needs.
std::string heldJson(const techdata::Subscription& subscription) {
  std::string json = techdata::toJson(subscription);
  json.shrink_to_fit();
  return json;
}

}  // namespace

BulkSync::BulkSync(platform::HttpClient& http, salesforce::Session& session,
                   salesforce::LicenceIndex& licences, const Targets& targets,
                   notifs::Report& report, std::int64_t& refusedUpdates)
    : http_(http),
      session_(session),
      licences_(licences),
      targets_(targets),
      report_(report),
      refusedUpdates_(refusedUpdates) {
  // A count already in the report is kept. The value has to exist before the first add, because
  // add increments it through the optional without testing it.
  if (!report_.UnchangedSF) report_.UnchangedSF = 0;
}

// Decides what one subscription needs in Salesforce, queues that write, and queues its document in
// every case, even when the licence is unchanged or its update is refused.
void BulkSync::add(const std::string& key, techdata::Subscription subscription) {
  // A second subscription with the same key must see the outcome of the first. Without this flush,
  // a key whose create is still held would not be found by match and would be created twice.
  if (heldKeys_.contains(key)) flush();
  const std::string& objectName = targets_.salesforce.objectName;
  bool waitsForCreate = false;  // its document needs the Id and Name of a create held
  // Subscriptions of other vendors skip Salesforce altogether and only have their document
  // written.
  if (subscription.VendorName == kMicrosoft) {
    if (const std::optional<salesforce::LicenceView> sfo = licences_.match(key)) {
      subscription.SfID = sfo->Id;
      subscription.SfName = sfo->Name;
      subscription.SfAccountID = sfo->Compte;
      salesforce::Record record = salesforce::licenceRecord(
          subscription, key, salesforce::LicenceWrite::Update, objectName);
      // With no Id there is nothing to address the update to, so it counts as refused without a
      // request.
      if (subscription.SfID.empty()) {
        console().error(std::string(kRefusedUpdate) + subscription.SfID);
        ++refusedUpdates_;
      } else {
        // Taken before the record is moved into updates_, and kept beside it so that sendUpdates
        // can bring the licence index up to date once the record itself is gone.
        salesforce::LicenceDigest digest = salesforce::digestOf(record);
        if (salesforce::changesNothing(sfo->digest, digest)) {
          ++*report_.UnchangedSF;
        } else {
          updates_.push_back({key, std::move(record), digest});
          heldKeys_.insert(key);
        }
      }
    } else {
      salesforce::Record record = salesforce::licenceRecord(
          subscription, key, salesforce::LicenceWrite::Create, objectName);
      salesforce::LicenceDigest digest = salesforce::digestOf(record);
      // documents_.size() is the position the document takes when it is pushed below: with 12
      // documents held, the create stores 12. The position holds only until documents_ is cleared,
      // so the creates must go before the documents do.
      creates_.push_back({key, std::move(record), digest, documents_.size()});
      waitsForCreate = true;
      heldKeys_.insert(key);
    }
  }
  if (waitsForCreate) {
    // The text stays empty and the whole subscription is kept, since SfID and SfName are known
    // only after sendCreates.
    documents_.push_back(
        {key, {}, std::make_unique<techdata::Subscription>(std::move(subscription))});
  } else {
    documents_.push_back({key, heldJson(subscription), nullptr});
  }
  // Each kind goes when its batch is full. Documents wait for the creates before them (they
  // carry the new records' Names), not for the updates: an updated record's Id and Name are
  // known already, so updates gather across pages until 200 are held.
  if (creates_.size() >= kBulkSalesforceBatch) sendCreates();
  if (updates_.size() >= kBulkSalesforceBatch) sendUpdates();
  // With 500 documents and 40 creates held, the 40 creates go first and fill in their documents,
  // then all 500 are written. Held updates stay where they are.
  if (documents_.size() >= kBulkDocumentBatch) {
    sendCreates();
    sendDocuments();
  }
}

void BulkSync::flush() {
  sendCreates();
  sendUpdates();
  sendDocuments();
}

// Sends the held creates in slices, 450 of them as 200, 200 and 50, and completes the waiting
// document of each. A create that fails, or whose Name can't be read back, ends the run through
// fatal; the code after each fatal call relies on it not returning.
void BulkSync::sendCreates() {
  for (std::size_t first = 0; first < creates_.size(); first += kBulkSalesforceBatch) {
    const std::size_t end = std::min(creates_.size(), first + kBulkSalesforceBatch);
    std::vector<salesforce::Record> records;
    for (std::size_t i = first; i < end; ++i) records.push_back(std::move(creates_[i].record));
    const auto results = salesforce::api::createRecords(session_, records);
    records = {};
    if (!results) {
      diagnose("create " + targets_.salesforce.objectName + ": " + results.error());
      console().fatal(kRefusedCreate);
    }
    // The new records' Names, read back as the single create reads each one back.
    std::vector<std::string> ids;
    // Only accepted records are asked for, so `named` follows the order of the accepted results,
    // which is why nextNamed counts separately from i.
    for (const auto& result : *results) {
      if (result.success && !result.id.empty()) ids.push_back(result.id);
    }
    std::vector<std::optional<salesforce::Record>> named;
    if (!ids.empty()) {
      auto retrieved = salesforce::api::retrieveRecords(session_, targets_.salesforce.objectName,
                                                        ids, {std::string_view("Name")});
      // A failed retrieve leaves `named` empty, so the first record gets an empty name below and
      // the run stops there.
      if (retrieved) named = std::move(*retrieved);
    }
    std::size_t nextNamed = 0;
    for (std::size_t i = first; i < end; ++i) {
      const auto& result = (*results)[i - first];
      if (!result.success || result.id.empty()) {
        diagnose("create " + targets_.salesforce.objectName + ": not accepted (" + result.error +
                 ")");
        console().fatal(kRefusedCreate);
      }
      const std::size_t at = nextNamed++;
      const std::string name = at < named.size() && named[at] ? named[at]->text("Name") : "";
      if (name.empty()) console().fatal(kRefusedCreate);
      Document& document = documents_[creates_[i].document];
      techdata::Subscription& subscription = *document.waiting;
      subscription.SfID = result.id;
      subscription.SfName = name;
      console().debug(name + "Subscription Techdata ajoutée dans Salesforce ! 👊");
      ++report_.CreatedSF;
      // From here on match finds the key, so a later add of it becomes an update or an unchanged
      // licence, compared against the digest just sent.
      salesforce::Licence created = salesforce::createdLicence(subscription);
      created.digest = creates_[i].digest;
      licences_.add(creates_[i].key, created);
      document.json = heldJson(subscription);
      // An empty `waiting` tells sendDocuments that the text is ready.
      document.waiting.reset();
    }
  }
  for (const Create& create : creates_) heldKeys_.erase(create.key);
  creates_.clear();
}

// Sends the held updates in slices. Unlike a refused create, a refused update is logged and
// counted, and the run goes on.
void BulkSync::sendUpdates() {
  for (std::size_t first = 0; first < updates_.size(); first += kBulkSalesforceBatch) {
    const std::size_t end = std::min(updates_.size(), first + kBulkSalesforceBatch);
    std::vector<salesforce::Record> records;
    std::vector<std::string> ids;
    for (std::size_t i = first; i < end; ++i) {
      // Copied out first because the next line moves the record away, and the log lines below
      // still need the Id.
      ids.push_back(updates_[i].record.text("Id"));
      records.push_back(std::move(updates_[i].record));
    }
    const auto results = salesforce::api::updateRecords(session_, records);
    records = {};
    for (std::size_t i = first; i < end; ++i) {
      const std::string& id = ids[i - first];
      // When the whole request failed there are no items to look at, so each record of the slice
      // counts as refused, with the request's error.
      const bool accepted = results && (*results)[i - first].success;
      if (!accepted) {
        diagnose("update " + targets_.salesforce.objectName + ": " + id + " not accepted (" +
                 (results ? (*results)[i - first].error : results.error()) + ")");
        console().error(std::string(kRefusedUpdate) + id);
        ++refusedUpdates_;
        continue;
      }
      ++report_.UpdatedSF;
      // Only accepted updates change the stored digest. A refused one keeps the old digest, so the
      // same difference is seen again at the next add of that key.
      if (const auto held = licences_.match(updates_[i].key)) {
        licences_.setDigest(updates_[i].key,
                            salesforce::afterUpdate(held->digest, updates_[i].digest));
      }
    }
  }
  // Refused keys are released too: their outcome is known, so a later add need not flush for them.
  for (const Update& update : updates_) heldKeys_.erase(update.key);
  updates_.clear();
}

void BulkSync::sendDocuments() {
  if (documents_.empty()) return;
  std::vector<searchindex::BulkDocument> documents;
  documents.reserve(documents_.size());
  for (Document& document : documents_) {
    // After sendCreates no document is left waiting; one that still were would be written from its
    // subscription as it stands.
    if (document.waiting) document.json = techdata::toJson(*document.waiting);
    documents.push_back({std::move(document.key), std::move(document.json)});
  }
  documents_.clear();
  // Counted before the vector is moved away, and added to the report only once the bulk write has
  // returned, so a write that throws adds nothing.
  const auto written = static_cast<std::int64_t>(documents.size());
  searchindex::writeDocumentsInBulk(http_, targets_.index, std::move(documents));
  report_.UpdatedElastic += written;
}

}  // namespace seatrelay::app

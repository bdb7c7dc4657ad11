// The change log's lines, its working files and the merge that writes the file. Lines are
// written to the working files as their outcome is known, so a run holds only the writes it has
// not heard back from, never the whole file.
#include "app/change_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/json.h"
#include "salesforce/licence_changes.h"
#include "salesforce/licence_mapping.h"

namespace seatrelay::app {
namespace {

std::string quoted(std::string_view text) {
  std::string out;
  json::appendString(out, text);
  return out;
}

// One line of a working file: its order, a tab, then the line itself.
struct WorkLine {
  std::uint64_t order = 0;
  std::string text;
};

bool readLine(std::FILE* file, WorkLine& line) {
  char* data = nullptr;
  std::size_t capacity = 0;
  const ssize_t length = ::getline(&data, &capacity, file);
  if (length <= 0) {
    std::free(data);
    return false;
  }
  const std::string_view text(data, static_cast<std::size_t>(length));
  const std::size_t tab = text.find('\t');
  line.order = std::strtoull(data, nullptr, 10);
  line.text = std::string(text.substr(tab + 1));  // the line end included
  std::free(data);
  return true;
}

platform::Error failure(std::string_view what, const std::string& path) {
  return platform::Error{"CHANGES_FILE: cannot " + std::string(what) + " '" + path +
                         "': " + std::strerror(errno)};
}

}  // namespace

platform::Expected<std::unique_ptr<ChangeLog>> ChangeLog::open(const std::string& path) {
  const std::string stem = path + "." + std::to_string(::getpid());
  WorkFile files[3];
  const char* names[3] = {".creates", ".updates", ".tail"};
  for (int i = 0; i < 3; ++i) {
    files[i].path = stem + names[i];
    files[i].file = std::fopen(files[i].path.c_str(), "w+");
    if (files[i].file == nullptr) {
      platform::Error error = failure("write beside", path);
      for (int j = 0; j < i; ++j) {
        std::fclose(files[j].file);
        std::remove(files[j].path.c_str());
      }
      return error;
    }
  }
  return std::unique_ptr<ChangeLog>(new ChangeLog(path, files[0], files[1], files[2]));
}

ChangeLog::ChangeLog(std::string path, WorkFile creates, WorkFile updates, WorkFile tail)
    : path_(std::move(path)), creates_(creates), updates_(updates), tail_(tail) {}

ChangeLog::~ChangeLog() {
  for (WorkFile* work : {&creates_, &updates_, &tail_}) {
    if (work->file != nullptr) std::fclose(work->file);
    std::remove(work->path.c_str());
  }
}

void ChangeLog::put(WorkFile& to, std::uint64_t order, const std::string& line) {
  if (std::fprintf(to.file, "%llu\t%s\n", static_cast<unsigned long long>(order), line.c_str()) <
      0) {
    failed_ = true;
  }
}

void ChangeLog::decided(const salesforce::LicencePlan& plan,
                        const std::optional<salesforce::LicenceView>& held) {
  if (plan.action == salesforce::LicenceAction::Create) {
    pendingCreates_.insert_or_assign(plan.key, PendingCreate{nextOrder_++, customer_});
    return;
  }
  if (plan.action != salesforce::LicenceAction::Update || !held || !plan.record) return;
  const salesforce::LicenceChanges changes = salesforce::changesOf(*held, *plan.record);
  if (changes.fields.empty()) return;  // sent all the same, but it changes nothing
  std::string line = R"({"kind":"update","key":)" + quoted(plan.key) + R"(,"id":)" +
                     quoted(held->id) + R"(,"name":)" + quoted(held->name) + R"(,"changes":{)";
  for (std::size_t i = 0; i < changes.fields.size(); ++i) {
    const salesforce::FieldChange& change = changes.fields[i];
    if (i > 0) line += ',';
    line += quoted(change.field) + R"(:{"before":)" + change.before + R"(,"after":)" +
            change.after + "}";
  }
  line += "}}";
  pendingUpdates_.insert_or_assign(plan.key,
                                   PendingUpdate{nextOrder_++, std::move(line), changes.seats});
}

void ChangeLog::created(const salesforce::LicencePlan& plan) {
  const auto pending = pendingCreates_.find(plan.key);
  if (pending == pendingCreates_.end()) return;
  std::string line =
      R"({"kind":"create","key":)" + quoted(plan.key) + R"(,"end_customer":)" +
      quoted(pending->second.customer) + R"(,"fields":)" +
      salesforce::licenceBody(plan.subscription, plan.key, salesforce::LicenceWrite::Create) + "}";
  put(creates_, pending->second.order, line);
  pendingCreates_.erase(pending);
  ++totals_.created;
  totals_.seatsAdded += plan.subscription.Quantity;
}

void ChangeLog::updateAnswered(std::string_view key, bool accepted) {
  const auto pending = pendingUpdates_.find(std::string(key));
  if (pending == pendingUpdates_.end()) return;
  if (accepted) {
    put(updates_, pending->second.order, pending->second.line);
    ++totals_.updated;
    const std::int64_t seats = pending->second.seats;
    if (seats > 0) totals_.seatsAdded += seats;
    if (seats < 0) totals_.seatsRemoved -= seats;
  }
  pendingUpdates_.erase(pending);
}

void ChangeLog::orphan(std::string_view key, std::string_view id, std::string_view name) {
  put(tail_, 0,
      R"({"kind":"orphan_licence","key":)" + quoted(key) + R"(,"id":)" + quoted(id) +
          R"(,"name":)" + quoted(name) + "}");
  ++totals_.orphanLicences;
}

void ChangeLog::deletedDocument(std::string_view id) {
  put(tail_, 0, R"({"kind":"deleted_document","id":)" + quoted(id) + "}");
  ++totals_.deletedDocuments;
}

platform::Expected<bool> ChangeLog::finish(bool completed) {
  const std::string temporary = path_ + ".tmp." + std::to_string(::getpid());
  std::FILE* out = std::fopen(temporary.c_str(), "w");
  if (out == nullptr) return failure("write", temporary);
  for (WorkFile* work : {&creates_, &updates_, &tail_}) {
    if (std::fflush(work->file) != 0 || std::fseek(work->file, 0, SEEK_SET) != 0) failed_ = true;
  }
  // The two kinds, merged back into the order the run met them; then the tail, in its order.
  WorkLine create;
  WorkLine update;
  bool haveCreate = readLine(creates_.file, create);
  bool haveUpdate = readLine(updates_.file, update);
  while (haveCreate || haveUpdate) {
    const bool createFirst = haveCreate && (!haveUpdate || create.order < update.order);
    WorkLine& next = createFirst ? create : update;
    std::fputs(next.text.c_str(), out);
    if (createFirst) {
      haveCreate = readLine(creates_.file, create);
    } else {
      haveUpdate = readLine(updates_.file, update);
    }
  }
  for (WorkLine line; readLine(tail_.file, line);) std::fputs(line.text.c_str(), out);
  std::fprintf(out,
               R"({"kind":"end","status":"%s","created":%lld,"updated":%lld,"seats_added":%lld,)"
               R"("seats_removed":%lld,"orphan_licences":%lld,"deleted_documents":%lld})"
               "\n",
               completed ? "completed" : "stopped", static_cast<long long>(totals_.created),
               static_cast<long long>(totals_.updated), static_cast<long long>(totals_.seatsAdded),
               static_cast<long long>(totals_.seatsRemoved),
               static_cast<long long>(totals_.orphanLicences),
               static_cast<long long>(totals_.deletedDocuments));
  const bool written = !failed_ && std::fflush(out) == 0 && ::fsync(::fileno(out)) == 0;
  const int savedErrno = errno;
  if (std::fclose(out) != 0 || !written) {
    errno = written ? errno : savedErrno;
    platform::Error error = failure("write", temporary);
    std::remove(temporary.c_str());
    return error;
  }
  if (std::rename(temporary.c_str(), path_.c_str()) != 0) {
    platform::Error error = failure("replace", path_);
    std::remove(temporary.c_str());
    return error;
  }
  return true;
}

}  // namespace seatrelay::app

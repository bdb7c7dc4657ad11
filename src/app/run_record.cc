// The run record's two forms and their atomic write. Durations come from the steady clock, as
// the summary's do.
#include "app/run_record.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/json.h"

namespace seatrelay::app {
namespace {

constexpr std::string_view kPromSuffix = ".prom";

double seconds(std::chrono::nanoseconds d) { return static_cast<double>(d.count()) / 1e9; }

double unixTime(const platform::Instant& t) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::milliseconds>(t.wall.time_since_epoch())
                 .count()) /
         1000.0;
}

std::string number(double value) {
  std::string text;
  json::appendDouble(text, value);
  return text;
}

void gauge(std::string& out, std::string_view name, std::string_view help, std::string_view value) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" gauge\n");
  out.append(name).append(" ").append(value).append("\n");
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The counts a record holds, by name: always the first six, the others when counted.
std::vector<std::pair<const char*, std::int64_t>> countsOf(const RunRecord& r) {
  std::vector<std::pair<const char*, std::int64_t>> counts = {
      {"end_customers", r.endCustomers},
      {"subscriptions", r.subscriptions},
      {"created", r.created},
      {"updated", r.updated},
      {"refused_updates", r.refusedUpdates},
      {"documents", r.documents},
  };
  const std::pair<const char*, const std::optional<std::int64_t>*> optional[] = {
      {"seats_added", &r.seatsAdded},
      {"seats_removed", &r.seatsRemoved},
      {"orphan_licences", &r.orphanLicences},
      {"deleted_documents", &r.deletedDocuments},
  };
  for (const auto& [name, count] : optional) {
    if (*count) counts.emplace_back(name, **count);
  }
  return counts;
}

}  // namespace

std::string runRecordJson(const RunRecord& r) {
  json::Object counts;
  for (const auto& [name, count] : countsOf(r)) counts.emplace_back(name, count);
  json::Value value = json::Object{
      {"version", r.version},
      {"start", platform::formatRfc3339(r.start.wall)},
      {"end", platform::formatRfc3339(r.end.wall)},
      {"duration_seconds", seconds(platform::elapsed(r.start, r.end))},
      {"status", r.completed ? "completed" : "stopped"},
      {"fatal", r.fatal},
      {"counts", std::move(counts)},
      {"summary_delivered", r.summaryDelivered},
  };
  if (r.apiUsage) {
    value.asObject()->emplace_back("api_used", r.apiUsage->used);
    value.asObject()->emplace_back("api_max", r.apiUsage->max);
  }
  return json::write(value) + "\n";
}

std::string runRecordProm(const RunRecord& r, std::optional<double> previousSuccess) {
  std::string out;
  const std::optional<double> success = r.completed ? unixTime(r.end) : previousSuccess;
  gauge(out, "seatrelay_last_run_timestamp_seconds", "When the last run ended.",
        number(unixTime(r.end)));
  if (success) {
    gauge(out, "seatrelay_last_success_timestamp_seconds", "When the last completed run ended.",
          number(*success));
  }
  gauge(out, "seatrelay_last_run_start_timestamp_seconds", "When the last run started.",
        number(unixTime(r.start)));
  gauge(out, "seatrelay_last_run_duration_seconds", "How long the last run took.",
        number(seconds(platform::elapsed(r.start, r.end))));
  gauge(out, "seatrelay_last_run_completed", "1 when the last run completed, 0 when it stopped.",
        r.completed ? "1" : "0");
  for (const auto& [name, count] : countsOf(r)) {
    gauge(out, std::string("seatrelay_last_run_") + name,
          std::string("The last run's count of ") + name + ".", std::to_string(count));
  }
  gauge(out, "seatrelay_last_run_report_delivered",
        "1 when the webhook accepted the last run's summary (a Workflows 202: accepted, not yet "
        "posted).",
        r.summaryDelivered ? "1" : "0");
  if (r.apiUsage) {
    gauge(out, "seatrelay_salesforce_api_used",
          "Salesforce API calls of the org in the last 24 hours, at the last run's end.",
          std::to_string(r.apiUsage->used));
    gauge(out, "seatrelay_salesforce_api_max", "The org's daily Salesforce API allocation.",
          std::to_string(r.apiUsage->max));
  }
  out += "# HELP seatrelay_info The program that wrote these values.\n";
  out += "# TYPE seatrelay_info gauge\n";
  std::string version;
  for (char c : r.version) {
    if (c == '\\' || c == '"') version += '\\';
    version += c;
  }
  out += "seatrelay_info{version=\"" + version + "\"} 1\n";
  return out;
}

std::optional<double> lastSuccessOf(std::string_view promText) {
  constexpr std::string_view kName = "seatrelay_last_success_timestamp_seconds ";
  std::size_t at = 0;
  while (at < promText.size() && !promText.substr(at).starts_with(kName)) {
    at = promText.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  if (at >= promText.size()) return std::nullopt;
  const std::size_t begin = at + kName.size();
  const std::size_t end = std::min(promText.find('\n', begin), promText.size());
  const std::string value(promText.substr(begin, end - begin));
  double parsed = 0;
  const auto [last, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (ec != std::errc() || last != value.data() + value.size()) return std::nullopt;
  return parsed;
}

platform::Expected<bool> writeRunRecord(const std::string& path, const RunRecord& record) {
  const bool prom = path.size() >= kPromSuffix.size() && path.ends_with(kPromSuffix);
  const std::string text =
      prom ? runRecordProm(record, lastSuccessOf(readFile(path))) : runRecordJson(record);
  const std::string temporary = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      const std::string reason = std::strerror(errno);
      std::remove(temporary.c_str());
      return platform::Error{"cannot write '" + temporary + "': " + reason};
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return platform::Error{"cannot replace '" + path + "': " + reason};
  }
  return true;
}

}  // namespace seatrelay::app

// The dry run's writer: nothing is sent. Each plan is printed as one line, the key (quoted: it
// is remote data) and what a run would do; the run's end prints the totals a run would report.
#pragma once

#include "app/subscription_writer.h"

namespace seatrelay::app {

class PlanPrinter final : public SubscriptionWriter {
 public:
  explicit PlanPrinter(const WriterContext& context);

  // Prints the plan's line. The licence write is still built as a run builds it, so that an
  // expiry date that would stop a run stops here.
  void write(salesforce::LicencePlan plan) override;
  // Deletes nothing: every id is one a run would delete.
  std::vector<std::string> deleteDocuments(const std::vector<std::string>& ids) override {
    return ids;
  }
  WriteTally tally() const override { return tally_; }
  // The totals: would create, would update, would leave unchanged (when fields are compared),
  // documents, would delete documents (when the report counts them); then the line saying
  // nothing was written. No summary is posted.
  bool close(const notifs::Report& report) override;

 private:
  salesforce::LicencePlanner& planner_;
  WriteTally tally_;
};

}  // namespace seatrelay::app

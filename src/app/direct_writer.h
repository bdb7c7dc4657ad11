// Single mode: each plan carried out at once, one request per write, in the order of the walk.
// A licence body is written straight from the subscription, without building a record.
#pragma once

#include "app/subscription_writer.h"

namespace seatrelay::app {

class DirectWriter final : public SubscriptionWriter {
 public:
  explicit DirectWriter(const WriterContext& context);

  void write(salesforce::LicencePlan plan) override;
  std::vector<std::string> deleteDocuments(const std::vector<std::string>& ids) override;
  WriteTally tally() const override { return tally_; }
  bool close(const notifs::Report& report) override;

 private:
  platform::HttpClient& http_;
  salesforce::Session& session_;
  salesforce::LicencePlanner& planner_;
  const Targets& targets_;
  WriteTally tally_;
};

}  // namespace seatrelay::app

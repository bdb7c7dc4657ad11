// The generated scenario's pages and records.
#include "e2e/generated_scenario.h"

#include <algorithm>
#include <random>
#include <regex>

#include "e2e/run_fixture.h"
#include "licence_keys.h"

namespace seatrelay::e2e {

Generated generate(unsigned seed, bool distinctKeys) {
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> keys = {"K-1", "K-2", "K-3", "K-4",  "Kä-5", "K/6",
                                         "K-7", "K-8", "K-9", "K 10", "K-11", "K-12"};
  const std::vector<std::string> vendors = {"Microsoft", "Microsoft", "Microsoft", "Adobe"};
  Generated g;
  int next = 0;
  std::vector<std::pair<std::string, std::string>> customers;
  const int customerCount = 2 + pick(3);
  for (int c = 0; c < customerCount; ++c) {
    customers.emplace_back("C" + std::to_string(c), "Société n°" + std::to_string(c) + " & <fils>");
  }
  g.endCustomerPages = {endCustomerPage(1, customers)};
  for (const auto& [id, name] : customers) {
    const int pages = 1 + pick(3);
    for (int p = 0; p < pages; ++p) {
      std::vector<std::vector<std::pair<std::string, std::string>>> elements;
      const int elementCount = 1 + pick(3);
      for (int e = 0; e < elementCount; ++e) {
        std::vector<std::pair<std::string, std::string>> element;
        const int members = 1 + pick(2);
        for (int m = 0; m < members; ++m) {
          const std::string expiry =
              pick(3) == 0 ? "" : "2025-0" + std::to_string(1 + pick(9)) + "-15T00:00:00+0000";
          const std::string key =
              distinctKeys ? "U-" + std::to_string(next++)
                           : keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
          element.emplace_back(
              key, subscriptionJson(vendors[static_cast<std::size_t>(pick(4))],
                                    "Plan é" + std::to_string(pick(5)),
                                    R"("quantity":)" + std::to_string(1 + pick(30)) +
                                        R"(,"unitPrice":)" + (pick(2) == 0 ? "12" : "12.75") +
                                        R"(,"additionalData":{"nceExpirationDate":")" + expiry +
                                        R"(","nceAutoRenewStatus":")" +
                                        (pick(2) == 0 ? "AutoRenewOn" : "Off") + "\"}"));
        }
        elements.push_back(std::move(element));
      }
      g.subscriptionPages[id].push_back(subscriptionPage(10, pages, elements));
    }
  }
  for (const std::string& key : keys) {
    if (pick(3) == 0) g.licences.push_back(licence(key, "001" + std::to_string(pick(100))));
  }
  for (int u = 0; u < next; u += 2) g.licences.push_back(licence("U-" + std::to_string(u), "001U"));
  return g;
}

std::array<std::int64_t, 3> closingCounts(const std::vector<std::string>& lines) {
  std::array<std::int64_t, 3> found{0, 0, 0};
  const std::regex line(R"(\[INFO\] Subscriptions (created|updated|unchanged) : (\d+))");
  for (const std::string& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    const std::size_t at = m[1] == "created" ? 0 : m[1] == "updated" ? 1 : 2;
    found[at] = std::stoll(m[2]);
  }
  return found;
}

std::string heldText(sandbox::Sandbox& box) {
  const std::vector<json::Object> records = box.salesforce().records();
  const sandbox::LicenceKeys keys(records);
  std::vector<std::string> lines;
  for (const json::Object& record : records) lines.push_back(json::write(keys.record(record)));
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  for (const sandbox::StoredDocument& document : box.documents().all()) {
    text += document.id + " " + keys.document(document.source) + "\n";
  }
  return text;
}

}  // namespace seatrelay::e2e

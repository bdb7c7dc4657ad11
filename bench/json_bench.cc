// Throughput of the JSON layer on the largest answers the run sees: decoding a subscriptions
// page, parsing and writing it as a plain value, and writing subscription documents.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/json.h"
#include "techdata/records.h"

namespace {

constexpr int kSubscriptionsPerPage = 500;

std::string subscriptionsPage(int count) {
  std::string subscriptions;
  for (int i = 0; i < count; ++i) {
    if (i > 0) subscriptions += ',';
    const std::string n = std::to_string(i);
    subscriptions +=
        R"({"sub-)" + n + R"(":{"additionalData":{"domain":"tenant)" + n +
        R"(.onmicrosoft.com","MsSubscriptionId":"b2f1e0c4-)" + n +
        R"(","microsoftId":"9a8b7c6d","nceAutoRenewStatus":"On","nceCommitmentTerm":12,)"
        R"("nceExpirationDate":"2024-05-31","billingFrequency":"Monthly",)"
        R"("microsoftProductType":"NCE","listingName":"Microsoft 365 Business Standard"},)"
        R"("article":"CFQ7TTC0LDPB:0001","company":"Soci\u00e9t\u00e9 )" +
        n +
        R"(","createdDate":"2023-06-01T08:15:00Z","currencyCode":"EUR","currencySymbol":"\u20ac",)"
        R"("endCustomerEmail":"it@example.com","endCustomerName":"Customer & Co","endCustomerPO":"",)"
        R"("lineStatus":"Active","name":"Microsoft 365 Business Standard","orderNumber":"SO-)" +
        n +
        R"(","orderSource":"StreamOne","paymentMethod":"Invoice","productType":"License",)"
        R"("quantity":25,"resellerPO":"R-9","sku":"CFQ7TTC0LDPB:0001:P1Y:M","status":"active",)"
        R"("subscriptionHistory":[{"createdBy":"api","createdOn":"2023-06-01",)"
        R"("message":"Created","sku":"CFQ7TTC0LDPB","totalSeats":20}],"unitPrice":10.5,)"
        R"("updatedDate":"2024-01-10T10:00:00Z","vendorId":"MSFT","vendorName":"Microsoft"}})";
  }
  return R"({"Result":"Success","BodyText":{"totalRecords":500,"totalPages":1,"page":1,)"
         R"("recordsPerPage":500,"subscriptions":[)" +
         subscriptions + "]},\"Key\":0}";
}

// The argument is the number of subscriptions on the page; the time should grow linearly.
void decodeSubscriptionsPage(benchmark::State& state) {
  const std::string body = subscriptionsPage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    seatrelay::techdata::TechDataSubscriptions page;
    benchmark::DoNotOptimize(seatrelay::techdata::decodeAnswer(body, page));
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(decodeSubscriptionsPage)->Arg(kSubscriptionsPerPage)->Arg(10 * kSubscriptionsPerPage);

void parseAndWritePage(benchmark::State& state) {
  const std::string body = subscriptionsPage(kSubscriptionsPerPage);
  for (auto _ : state) {
    const auto value = seatrelay::json::parse(body);
    benchmark::DoNotOptimize(seatrelay::json::write(*value));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(parseAndWritePage);

void writeSubscriptionDocuments(benchmark::State& state) {
  seatrelay::techdata::TechDataSubscriptions page;
  seatrelay::techdata::decodeAnswer(subscriptionsPage(kSubscriptionsPerPage), page);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& element : page.BodyText.Subscriptions) {
      for (const auto& [id, subscription] : element) bytes += toJson(subscription).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kSubscriptionsPerPage);
}
BENCHMARK(writeSubscriptionDocuments);

}  // namespace

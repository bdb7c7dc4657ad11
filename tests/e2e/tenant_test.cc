// Several tenants on one host: each instance names its own index. The index name reaches every
// index call (the writes, --check's privilege question, --setup-index and its template's
// pattern), and a name the cluster would refuse stops start-up with the rule it breaks.
#include <gtest/gtest.h>

#include "e2e/run_fixture.h"
#include "index_mapping.h"

namespace seatrelay::e2e {
namespace {

class TenantTest : public RunTest {
 protected:
  static constexpr const char* kIndex = "techdata-subs-eu";

  void SetUp() override {
    scenario_.search.index = kIndex;
    start({endCustomerPage(1, {{"A", "Alpha"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a", R"("unitPrice":12)")},
                                {"A-2", subscriptionJson("Adobe", "b")}}})}}});
  }
};

TEST_F(TenantTest, EveryIndexCallUsesTheTenantsIndex) {
  const std::map<std::string, std::string> tenant = {{"ELASTICSEARCH_INDEX", kIndex}};
  runProgram(tenant, {"--setup-index"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_TRUE(contains(requestLines(), std::string("PUT /_index_template/") + kIndex));

  runProgram(tenant, {"--check"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_TRUE(contains(out(), "search index: OK")) << result_.out;

  runProgram(tenant);
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_TRUE(contains(requestLines(), std::string("PUT /") + kIndex + "/_doc/A-1"));
  EXPECT_EQ(sandbox().documents().all().size(), 2u);
  // The template applied to the index the first write created: its pattern is the tenant's.
  const auto mapping = sandbox().search().index().mapping();
  ASSERT_TRUE(mapping);
  const sandbox::FieldMapping* price = sandbox::findField(*mapping, "unitPrice");
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(sandbox::typeName(price->type), "double") << "a whole first price made it a long";
}

TEST_F(TenantTest, AnIndexNameTheClusterWouldRefuseStopsStartUp) {
  runProgram({{"ELASTICSEARCH_INDEX", "Techdata EU"}});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(contains(out(),
                       "[ERRO] ELASTICSEARCH_INDEX='Techdata EU' : bad ELASTICSEARCH_INDEX, an "
                       "index name must be lower case"))
      << result_.out;
  EXPECT_EQ(sandbox().requests().requestCount(), 0u);

  runProgram({{"ELASTICSEARCH_INDEX", "_all"}}, {"--check"});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(contains(out(),
                       "settings: ELASTICSEARCH_INDEX='_all' : bad ELASTICSEARCH_INDEX, an index "
                       "name must not start with -, _ or +"))
      << result_.out;
}

}  // namespace
}  // namespace seatrelay::e2e

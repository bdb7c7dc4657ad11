// The search index's mapping end to end: without the template, the first document fixes a
// field's type and a later empty expiry date stops the run, as the real index refuses it (the
// sandbox maps as Elasticsearch does by default); --setup-index installs the template (safe to
// repeat), and the same documents are then all written with the types the template gives.
#include <gtest/gtest.h>

#include "e2e/run_fixture.h"
#include "index_mapping.h"

namespace seatrelay::e2e {
namespace {

class IndexMappingTest : public RunTest {
 protected:
  void SetUp() override {
    // The sandbox's default: it refuses what Elasticsearch refuses.
    start({endCustomerPage(1, {{"A", "Alpha"}})},
          {{"A",
            {subscriptionPage(
                2, 1,
                {{{"A-1", subscriptionJson("Adobe", "first",
                                           R"("unitPrice":12,"additionalData":)"
                                           R"({"nceExpirationDate":"2025-06-30T00:00:00+0000"})")}},
                 {{"A-2", subscriptionJson("Adobe", "second",
                                           R"("unitPrice":12.5,"additionalData":)"
                                           R"({"nceExpirationDate":""})")}}})}}});
  }

  std::string typeOf(const std::string& path) {
    const auto mapping = sandbox().search().index().mapping();
    if (!mapping) return "no index";
    const sandbox::FieldMapping* field = sandbox::findField(*mapping, path);
    return field == nullptr ? "not mapped" : std::string(sandbox::typeName(field->type));
  }
};

TEST_F(IndexMappingTest, TheTemplateCuresWhatDynamicMappingBreaks) {
  runProgram();
  EXPECT_EQ(result_.exitStatus, 1) << "an empty date after a date is refused";
  EXPECT_NE(result_.out.find("document_parsing_exception"), std::string::npos) << result_.out;
  const std::string refused = sandbox().baseURL() + "/techdata-subs/_doc/A-2";
  EXPECT_NE(result_.out.find(refused), std::string::npos) << result_.out;
  EXPECT_EQ(typeOf("additionalData.nceExpirationDate"), "date");
  EXPECT_EQ(typeOf("unitPrice"), "long") << "the first whole price made it a long";

  sandbox().reset();
  runProgram({}, {"--setup-index"});
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_TRUE(
      contains(out(), "search index: template techdata-subs installed at " + sandbox().baseURL()))
      << result_.out;
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0) << result_.out;
  EXPECT_EQ(sandbox().documents().all().size(), 2u);
  EXPECT_EQ(typeOf("additionalData.nceExpirationDate"), "date");
  EXPECT_EQ(typeOf("unitPrice"), "double");
  EXPECT_EQ(typeOf("name"), "text");

  // Again: the template is replaced, and the index now exists.
  runProgram({}, {"--setup-index"});
  EXPECT_EQ(result_.exitStatus, 0);
  EXPECT_TRUE(contains(out(),
                       "search index: the index techdata-subs exists already and keeps the field "
                       "types it was created with; the template applies when it is created "
                       "again (reindex, or delete it and run again)"))
      << result_.out;
}

TEST_F(IndexMappingTest, ARefusedTemplateSaysWhy) {
  runProgram({{"ELASTICSEARCH_TECHDATA_PASSWORD", "wrong"}}, {"--setup-index"});
  EXPECT_EQ(result_.exitStatus, 1);
  EXPECT_TRUE(contains(out(),
                       "search index: the template was refused with status 401 "
                       "(security_exception: unable to authenticate user for REST "
                       "request [/_index_template/techdata-subs])"))
      << result_.out;
}

}  // namespace
}  // namespace seatrelay::e2e

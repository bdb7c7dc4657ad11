// The walk's paging rules, end to end: which pages the program asks for, and what it counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/run_fixture.h"

namespace seatrelay::e2e {
namespace {

std::vector<std::string> techdataRequests(const std::vector<std::string>& lines) {
  std::vector<std::string> pages;
  for (const std::string& line : lines) {
    if (line.starts_with("GET /endCustomer/") || line.starts_with("GET /order/")) {
      pages.push_back(line.substr(4));
    }
  }
  return pages;
}

const std::string kEmptySubscriptions = subscriptionPage(0, 1, {});

struct PagingCase {
  const char* name;
  std::vector<std::string> endCustomerPages;
  std::vector<std::string> requested;
  std::vector<std::string> lines;  // lines the log must hold
  int exitStatus = 0;
};

void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }

class WalkPagingTest : public RunTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(WalkPagingTest, AsksForThePagesEachAnswerAnnounces) {
  const PagingCase& c = GetParam();
  std::map<std::string, std::vector<std::string>> subscriptions;
  for (const char* id : {"A", "B", ""}) subscriptions[id] = {kEmptySubscriptions};
  start(c.endCustomerPages, subscriptions);
  runProgram();
  EXPECT_EQ(result_.exitStatus, c.exitStatus) << result_.out << result_.err;
  EXPECT_EQ(techdataRequests(requestLines()), c.requested);
  for (const std::string& line : c.lines) EXPECT_TRUE(contains(out(), line)) << line;
}

INSTANTIATE_TEST_SUITE_P(
    EndCustomers, WalkPagingTest,
    ::testing::Values(
        PagingCase{"zero pages still keeps the first page's rows",
                   {endCustomerPage(0, {{"A", "Alpha"}})},
                   {"/endCustomer/details/1", "/order/subscriptions/endCustomerIds/A/1"},
                   {"[DBUG] Sucessfully getting 1 endCustomerIDs"}},
        PagingCase{"no totalPages member ends the list",
                   {endCustomerPage(-1, {{"A", "Alpha"}}), endCustomerPage(1, {{"B", "B"}})},
                   {"/endCustomer/details/1", "/order/subscriptions/endCustomerIds/A/1"},
                   {}},
        // Pages without end (a count of 2^63-1) would keep a run asking forever: an empty page
        // that announces more stops the walk.
        PagingCase{
            "an empty page that announces more stops the walk",
            {endCustomerPage(3, {}), endCustomerPage(3, {}), endCustomerPage(3, {{"A", "Alpha"}})},
            {"/endCustomer/details/1"},
            {"[FTAL] Tech Data's end-customer pages: page 1 is empty while the answer claims 3 "
             "pages; the run stops"},
            1},
        PagingCase{"an empty last page ends the list",
                   {endCustomerPage(2, {{"A", "Alpha"}}), endCustomerPage(2, {})},
                   {"/endCustomer/details/1", "/endCustomer/details/2",
                    "/order/subscriptions/endCustomerIds/A/1"},
                   {"[DBUG] Sucessfully getting 1 endCustomerIDs"}},
        PagingCase{
            "each page's own count decides",
            {endCustomerPage(5, {{"A", "Alpha"}}), endCustomerPage(2, {{"B", "Bravo"}})},
            {"/endCustomer/details/1", "/endCustomer/details/2",
             "/order/subscriptions/endCustomerIds/A/1", "/order/subscriptions/endCustomerIds/B/1"},
            {"[DBUG] Sucessfully getting 2 endCustomerIDs",
             "[DBUG] Sucessfully getting 0 subscriptions M365 on salesforce",
             "[INFO] Subscriptions created : 0", "[INFO] Subscriptions updated : 0"}},
        PagingCase{"a repeated id is one customer counted twice",
                   {endCustomerPage(1, {{"A", "Old name"}, {"A", "New name"}})},
                   {"/endCustomer/details/1", "/order/subscriptions/endCustomerIds/A/1"},
                   {"[DBUG] Sucessfully getting 1 endCustomerIDs",
                    "[DBUG] Getting Techdata Subscriptions for New name with id A",
                    "[DBUG] Total customers:2"}},
        PagingCase{"a row without id is walked under the empty id",
                   {R"({"BodyText":{"totalPages":1,"endCustomersDetails":[{"companyName":"X"}]}})"},
                   {"/endCustomer/details/1", "/order/subscriptions/endCustomerIds//1"},
                   {}},
        PagingCase{"a null page is an empty page",
                   {"null"},
                   {"/endCustomer/details/1"},
                   {"[DBUG] Total customers:0"}}),
    [](const ::testing::TestParamInfo<PagingCase>& row) {
      std::string name = row.param.name;
      std::replace_if(
          name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
      return name;
    });

TEST_F(RunTest, SubscriptionPagesFollowTheirOwnCountsAndIdsAreOneSegment) {
  start({endCustomerPage(1, {{"12/34", "Slash"}, {"B", "Bravo"}})},
        {{"12/34", {subscriptionPage(9, 1, {})}},
         {"B",
          {subscriptionPage(4, 3, {{}, {{"B-1", subscriptionJson("Adobe", "a")}}}),
           subscriptionPage(4, 3, {{{"B-2", subscriptionJson("Adobe", "b")}}}),
           subscriptionPage(4, 3,
                            {{{"B-3", subscriptionJson("Dropbox", "c")},
                              {"B-4", subscriptionJson("Acronis", "d")}}})}}});
  runProgram();
  EXPECT_EQ(result_.exitStatus, 0) << result_.out << result_.err;
  EXPECT_EQ(
      techdataRequests(requestLines()),
      (std::vector<std::string>{
          "/endCustomer/details/1", "/order/subscriptions/endCustomerIds/12%2F34/1",
          "/order/subscriptions/endCustomerIds/B/1", "/order/subscriptions/endCustomerIds/B/2",
          "/order/subscriptions/endCustomerIds/B/3"}));
  EXPECT_TRUE(contains(out(), "[DBUG] Total subscriptions:4"));
  const auto messages = sandbox().teamsMessages();
  ASSERT_EQ(messages.size(), 1u);
  // 9 for the first customer plus 4 for the second.
  EXPECT_NE(messages[0].body.find("Objets externes : \\u003cb\\u003e13\\u003c/b\\u003e"),
            std::string::npos)
      << messages[0].body;
}

}  // namespace
}  // namespace seatrelay::e2e

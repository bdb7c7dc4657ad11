// Answers a run must survive, played by the sandbox, end to end: each row a hostile answer (a
// trickle, a body too large, pages without end, a body cut short, a redirect, remote text that
// forges lines, a password in an address) and how the run ends: its stop line, its record and
// its exit status. A run always ends, says why, and leaves its record.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <functional>
#include <sstream>

#include "e2e/run_fixture.h"
#include "platform/log.h"

namespace seatrelay::e2e {
namespace {

using sandbox::Fault;
using sandbox::FaultAction;

Fault fault(FaultAction action, std::string method, std::string path, bool prefix = false) {
  Fault f;
  f.action = action;
  f.method = std::move(method);
  f.path = std::move(path);
  f.prefix = prefix;
  return f;
}

Fault withDelay(Fault f, int ms) {
  f.delay = std::chrono::milliseconds(ms);
  return f;
}

Fault oversize(std::string method, std::string path, bool chunked) {
  Fault f = fault(FaultAction::Oversize, std::move(method), std::move(path), true);
  f.bytes = 2 * 1024 * 1024;
  f.chunked = chunked;
  return f;
}

Fault redirect(std::string method, std::string path, int status, std::string location) {
  Fault f = fault(FaultAction::Redirect, std::move(method), std::move(path), true);
  f.status = status;
  f.location = std::move(location);
  return f;
}

Fault answer(std::string path, std::string body, bool prefix = false) {
  Fault f = testing::statusFault("GET", std::move(path), 200, std::move(body));
  f.prefix = prefix;
  return f;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class HostileAnswersTest : public RunTest {
 protected:
  // One end customer, A, with a Microsoft subscription (created) and an Adobe one.
  void SetUp() override {
    start({endCustomerPage(1, {{"A", "Alpha"}})},
          {{"A",
            {subscriptionPage(2, 1,
                              {{{"A-1", subscriptionJson("Microsoft", "a")},
                                {"A-2", subscriptionJson("Adobe", "a")}}})}}});
  }

  std::size_t requestsStartingWith(const std::string& start) const {
    std::size_t n = 0;
    for (const std::string& line : requestLines()) n += line.starts_with(start) ? 1 : 0;
    return n;
  }

  bool anyLineStartsWith(const std::string& start) const {
    for (const std::string& line : out()) {
      if (line.starts_with(start)) return true;
    }
    return false;
  }
};

TEST_F(HostileAnswersTest, EachRunEndsSaysWhyAndLeavesItsRecord) {
  const std::string base = sandbox().baseURL();
  const std::string hostPort = base.substr(std::string("http://").size());
  const std::string endless =
      R"({"Result":"Success","BodyText":{"totalRecords":"1","totalPages":9223372036854775807,)"
      R"("endCustomersDetails":[{"endCustomerId":"E{page}","companyName":"Endless"}]},"Key":0})";
  const std::string repeating = replaced(
      subscriptionPage(
          2, 7,
          {{{"A-1", subscriptionJson("Microsoft", "a")}, {"A-2", subscriptionJson("Adobe", "a")}}}),
      "\"totalPages\":7", "\"totalPages\":1000000000000");
  Fault endlessPages = fault(FaultAction::Endless, "GET", "/endCustomer/details/", true);
  endlessPages.body = endless;
  Fault cutOnce = fault(FaultAction::Cut, "GET", "/endCustomer/details/1");
  cutOnce.nth = 1;

  struct Row {
    const char* name;
    std::vector<Fault> faults;
    std::map<std::string, std::string> env;
    // The fatal line as the console shows it, {BASE} for the sandbox's address; empty: the run
    // completes.
    std::string stop;
    bool stopIsPrefix = false;  // libcurl's own words follow
    int exitStatus = 1;
    std::function<void()> more = [] {};
  };
  const Row rows[] = {
      {"an answer trickled slower than a byte a second",
       {withDelay(fault(FaultAction::Trickle, "GET", "/endCustomer/details/1"), 1500)},
       {{"HTTP_TIMEOUT", "2"}},
       "[FTAL] GET {BASE}: Operation too slow",
       true},
      {"a trickle with no time limit, within the run's",
       {withDelay(fault(FaultAction::Trickle, "GET", "/endCustomer/details/1"), 400)},
       {{"HTTP_TIMEOUT", "0"}, {"RUN_TIMEOUT", "1"}},
       "[FTAL] Arrêt : le traitement a dépassé RUN_TIMEOUT (1 s)"},
      {"a page over MAX_ANSWER_MB",
       {oversize("GET", "/endCustomer/details/1", false)},
       {{"MAX_ANSWER_MB", "1"}},
       "[FTAL] GET {BASE}: the answer to a Tech Data page request is larger than MAX_ANSWER_MB "
       "(1 MB) and was not read"},
      {"an answer to a document write that never ends",
       {oversize("PUT", "/techdata-subs/_doc/", true)},
       {{"MAX_ANSWER_MB", "1"}},
       "[FTAL] PUT {BASE}: the answer to the document write is larger than MAX_ANSWER_MB (1 MB) "
       "and was not read"},
      {"end-customer pages without end",
       {endlessPages},
       {{"MAX_PAGES", "5"}},
       "[FTAL] Tech Data's end-customer pages: more than MAX_PAGES=5 pages (the answers claim "
       "9223372036854775807); the run stops",
       false,
       1,
       [&] { EXPECT_EQ(requestsStartingWith("GET /endCustomer/details/"), 5u); }},
      {"subscription pages that repeat",
       {answer("/order/subscriptions/endCustomerIds/A/", repeating, true)},
       {},
       "[FTAL] Tech Data's subscription pages of end customer A: page 2 repeats page 1; the run "
       "stops",
       false,
       1,
       [&] {
         EXPECT_EQ(requestsStartingWith("GET /order/subscriptions/endCustomerIds/A/"), 2u);
         EXPECT_EQ(sandbox().documents().all().size(), 2u) << "page 1 was written once";
       }},
      {"an empty page while more are claimed",
       {answer("/endCustomer/details/1", endCustomerPage(3, {{"A", "Alpha"}})),
        answer("/endCustomer/details/2", endCustomerPage(3, {}))},
       {},
       "[FTAL] Tech Data's end-customer pages: page 2 is empty while the answer claims 3 pages; "
       "the run stops"},
      {"a page cut short, sent again",
       {cutOnce},
       {{"HTTP_RETRIES", "1"}},
       "",
       false,
       0,
       [&] {
         EXPECT_TRUE(anyLineStartsWith(
             "[WARN] Retrying a Tech Data page request after a failure (GET " + base + ": "));
         EXPECT_EQ(requestsStartingWith("GET /endCustomer/details/1"), 2u);
       }},
      {"a chunked page cut short",
       {fault(FaultAction::CutChunked, "GET", "/order/subscriptions/endCustomerIds/A/1")},
       {},
       "[FTAL] GET {BASE}: ",
       true,
       1,
       [&] { EXPECT_EQ(result_.out.find("invalid JSON"), std::string::npos) << result_.out; }},
      {"a page redirected",
       {redirect("GET", "/endCustomer/details/1", 302,
                 "https://partner.elsewhere.example/login?next=/secret")},
       {},
       "[FTAL] GET {BASE}: answered 302, a redirect to https://partner.elsewhere.example; "
       "redirects are not followed"},
      {"the token redirected",
       {redirect("POST", "/as/token.oauth2", 307, "https://sso.elsewhere.example/as/token.oauth2")},
       {},
       "[FTAL] POST {BASE}: answered 307, a redirect to https://sso.elsewhere.example; redirects "
       "are not followed"},
      {"a document write redirected",
       {redirect("PUT", "/techdata-subs/_doc/", 307, "http://index.elsewhere.example:9200/x")},
       {},
       "[FTAL] PUT {BASE}: answered 307, a redirect to http://index.elsewhere.example:9200; "
       "redirects are not followed"},
      {"an error answer that forges log lines",
       {testing::statusFault("GET", "/endCustomer/details/1", 500,
                             "down\n[INFO] Traitement terminé pour seatrelay\x1b[2J")},
       {},
       "[FTAL] down\\n[INFO] Traitement terminé pour seatrelay\\x1b[2J",
       false,
       1,
       [&] {
         EXPECT_FALSE(contains(out(), "[INFO] Traitement terminé pour seatrelay"));
         EXPECT_EQ(result_.out.find('\x1b'), std::string::npos);
       }},
      {"passwords in the addresses",
       {testing::statusFault("PUT", "/techdata-subs/_doc/A-1", 400, R"({"error":"refused"})")},
       {{"TECHDATA_API_URL", "http://td-user:td-s3cret@" + hostPort},
        {"ELASTICSEARCH_URL", "http://es-user:es-s3cret@" + hostPort},
        {"TEAMS_NOTIFY_FAILURE", "1"}},
       testing::kHelpLine,
       false,
       1,
       [&] {
         EXPECT_TRUE(contains(out(), "[ERRO] Pendant la requete POST vers 'http://es-user:***@" +
                                         hostPort +
                                         "/techdata-subs/_doc/A-1' code de retour HTTP : 400"));
         ASSERT_EQ(sandbox().teamsMessages().size(), 1u) << "the notice";
         const std::string seen = result_.out + result_.err + readFile(workDir() + "/record.json") +
                                  sandbox().teamsMessages()[0].body;
         for (const char* secret : {"td-s3cret", "es-s3cret"}) {
           EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sandbox().reset();
    sandbox().faults().set(row.faults);
    std::map<std::string, std::string> env = row.env;
    env["RUN_SUMMARY_FILE"] = workDir() + "/record.json";
    runProgram(env);
    EXPECT_EQ(result_.exitStatus, row.exitStatus) << result_.out << result_.err;
    const std::string stop = replaced(row.stop, "{BASE}", base);
    std::string fatalLine;
    for (const std::string& line : out()) {
      if (line.starts_with("[FTAL] ")) fatalLine = line;
    }
    if (row.stopIsPrefix) {
      EXPECT_TRUE(fatalLine.starts_with(stop)) << fatalLine;
    } else {
      EXPECT_EQ(fatalLine, stop);
    }
    const auto record = json::parse(readFile(workDir() + "/record.json"));
    ASSERT_TRUE(record.ok()) << readFile(workDir() + "/record.json");
    EXPECT_EQ(record->find("status")->text(), stop.empty() ? "completed" : "stopped");
    if (!stop.empty()) {
      // The record holds the cause when the stop named one (the error line before the fatal
      // line), otherwise the fatal line.
      const std::string recorded = platform::escapedForLine(record->find("fatal")->text());
      const std::vector<std::string> lines = out();
      const bool named = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line == "[ERRO] " + recorded;
      });
      EXPECT_TRUE(named || ("[FTAL] " + recorded).starts_with(stop)) << recorded;
    }
    row.more();
  }
}

}  // namespace
}  // namespace seatrelay::e2e

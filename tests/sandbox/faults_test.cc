// Injected faults: status (with Retry-After), malformed, cut, dropped, stalled and lost
// answers, once or for several requests in a row.
#include "faults.h"

#include <gtest/gtest.h>

#include <string>

#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kTeamsMessage = R"({"title":"t","text":"x"})";

Fault fault(FaultAction action, std::string path) {
  Fault f;
  f.action = action;
  f.path = std::move(path);
  return f;
}

// A raw POST to the Teams connector, whose own answer is 200 "1".
std::string rawTeamsPost() {
  return std::string("POST /teams/connector HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
         "Content-Type: application/json\r\nContent-Length: " +
         std::to_string(std::string(kTeamsMessage).size()) + "\r\nConnection: close\r\n\r\n" +
         kTeamsMessage;
}

class FaultsTest : public testing::SandboxTest {
 protected:
  void SetUp() override { start(); }

  httplib::Result post(const std::string& path = "/teams/connector") const {
    return client()->Post(path, kTeamsMessage, kJsonType);
  }
};

TEST_F(FaultsTest, StatusFaultAnswersItsStatusAndBodyOnTheNthMatchOnly) {
  Fault f = fault(FaultAction::Status, "/teams/connector");
  f.method = "POST";
  f.nth = 2;
  f.status = 503;
  f.body = "busy";
  f.contentType = "text/plain";
  sandbox_->faults().add(f);

  EXPECT_EQ(post()->body, "1");
  const auto second = post();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 503);
  EXPECT_EQ(second->body, "busy");
  EXPECT_EQ(second->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(post()->body, "1");

  const auto log = sandbox_->requests().entries();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].fault, "");
  EXPECT_EQ(log[1].fault, "status");
  EXPECT_EQ(log[2].fault, "");
}

TEST_F(FaultsTest, StatusFaultRepeatsForItsTimesWithRetryAfter) {
  Fault busy = fault(FaultAction::Status, "/teams/connector");
  busy.nth = 2;
  busy.times = 3;
  busy.status = 503;
  busy.retryAfter = "2";
  Fault limited = fault(FaultAction::Status, "/teams/workflow");
  limited.status = 429;
  limited.retryAfter = "Wed, 21 Oct 2015 07:28:00 GMT";
  sandbox_->faults().set({busy, limited});

  const struct {
    int status;
    const char* retryAfter;
  } expected[] = {{200, ""}, {503, "2"}, {503, "2"}, {503, "2"}, {200, ""}, {200, ""}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("request " + std::to_string(i + 1));
    const auto result = post();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, expected[i].status);
    EXPECT_EQ(result->get_header_value("Retry-After"), expected[i].retryAfter);
  }
  const auto workflow = post("/teams/workflow");
  ASSERT_TRUE(workflow);
  EXPECT_EQ(workflow->status, 429);
  EXPECT_EQ(workflow->get_header_value("Retry-After"), "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_EQ(sandbox_->teamsMessages().size(), 3u);
}

TEST_F(FaultsTest, DropFaultWithTimesHitsTheSecondAndThirdRequests) {
  Fault drop = fault(FaultAction::Drop, "/teams/connector");
  drop.nth = 2;
  drop.times = 2;
  sandbox_->faults().add(drop);
  const bool answered[] = {true, false, false, true};
  for (std::size_t i = 0; i < std::size(answered); ++i) {
    SCOPED_TRACE("request " + std::to_string(i + 1));
    const std::string answer = testing::rawExchange(sandbox_->port(), rawTeamsPost());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0, answered[i]) << answer;
    EXPECT_EQ(answer.empty(), !answered[i]);
  }
  const auto log = sandbox_->requests().entries();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].fault, "drop");
  EXPECT_EQ(log[2].fault, "drop");
  EXPECT_EQ(log[3].fault, "");
  EXPECT_EQ(sandbox_->teamsMessages().size(), 2u);
}

TEST_F(FaultsTest, MatchesMethodAndExactOrPrefixPathOnTheRawTarget) {
  Fault exact = fault(FaultAction::Status, "/teams/connector");
  exact.method = "GET";  // another method: never fires for the POSTs below
  Fault prefix = fault(FaultAction::Status, "/teams/work");
  prefix.prefix = true;
  prefix.status = 418;
  Fault encoded = fault(FaultAction::Status, "/techdata-subs/_doc/a%2Fb");
  encoded.status = 429;
  sandbox_->faults().set({exact, prefix, encoded});

  EXPECT_EQ(post("/teams/connector")->status, 200);
  EXPECT_EQ(post("/teams/workflow")->status, 418);
  EXPECT_EQ(client()->Put("/techdata-subs/_doc/a%2Fb", "{}", kJsonType)->status, 429);
  EXPECT_EQ(client()->Put("/techdata-subs/_doc/a%2fb", "{}", kJsonType)->status, 401);
  sandbox_->faults().clear();
  EXPECT_EQ(post("/teams/workflow")->status, 202);
}

TEST_F(FaultsTest, MalformedFaultSendsABodyThatIsNotJson) {
  sandbox_->faults().add(fault(FaultAction::Malformed, "/teams/workflow"));
  const auto result = post("/teams/workflow");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "{not json");
}

TEST_F(FaultsTest, CutFaultDeclaresAtLeastOneByteMoreThanItSends) {
  sandbox_->faults().add(fault(FaultAction::Cut, "/teams/connector"));
  const std::string answer = testing::rawExchange(sandbox_->port(), rawTeamsPost());
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
  // The service's own body "1" is one byte: at least one more byte is declared than sent.
  EXPECT_NE(answer.find("Content-Length: 1\r\n"), std::string::npos) << answer;
  const std::size_t bodyStart = answer.find("\r\n\r\n");
  ASSERT_NE(bodyStart, std::string::npos);
  EXPECT_EQ(answer.substr(bodyStart + 4), "");
}

TEST_F(FaultsTest, CutFaultSendsTheFirstHalfOfTheServiceBodyThenCloses) {
  sandbox_->faults().add(fault(FaultAction::Cut, "/endCustomer/details/1"));
  std::string request = "GET /endCustomer/details/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : goodHeaders()) request += name + ": " + value + "\r\n";
  request += "Connection: close\r\n\r\n";
  const std::string answer = testing::rawExchange(sandbox_->port(), request);
  const std::size_t headerEnd = answer.find("\r\n\r\n");
  ASSERT_NE(headerEnd, std::string::npos);
  const std::size_t lengthAt = answer.find("Content-Length: ");
  ASSERT_NE(lengthAt, std::string::npos);
  const std::size_t declared = std::stoul(answer.substr(lengthAt + 16));
  const std::string body = answer.substr(headerEnd + 4);
  EXPECT_GT(declared, 100u);
  EXPECT_EQ(body.size(), declared / 2);
  EXPECT_EQ(body.rfind(R"({"Result":"Success")", 0), 0u);

  const auto result = client()->Get("/endCustomer/details/1", goodHeaders());
  EXPECT_FALSE(result);
  EXPECT_EQ(result.error(), httplib::Error::Read);
}

TEST_F(FaultsTest, DropFaultClosesTheConnectionWithoutAnyAnswer) {
  sandbox_->faults().add(fault(FaultAction::Drop, "/teams/connector"));
  EXPECT_EQ(testing::rawExchange(sandbox_->port(), rawTeamsPost()), "");
  const auto result = post();
  EXPECT_FALSE(result);
  EXPECT_EQ(sandbox_->requests().requestCount(), 2u);
  EXPECT_EQ(sandbox_->requests().entries()[1].fault, "drop");
  EXPECT_TRUE(sandbox_->teamsMessages().empty());
}

TEST_F(FaultsTest, LostAnswerCarriesTheRequestOutThenClosesWithoutAnswer) {
  sandbox_->faults().add(fault(FaultAction::LostAnswer, "/teams/connector"));
  EXPECT_EQ(testing::rawExchange(sandbox_->port(), rawTeamsPost()), "");
  EXPECT_EQ(sandbox_->requests().entries()[0].fault, "lost-answer");
  ASSERT_EQ(sandbox_->teamsMessages().size(), 1u) << "the post went through";
}

TEST_F(FaultsTest, StallFaultDelaysTheServiceAnswer) {
  Fault shortStall = fault(FaultAction::Stall, "/teams/connector");
  shortStall.delay = std::chrono::milliseconds(50);
  sandbox_->faults().add(shortStall);
  const auto result = post();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "1");
  EXPECT_EQ(sandbox_->requests().entries()[0].fault, "stall");

  // A stall far longer than the client waits: the client gives up, and stop() does not wait
  // for the stall to end.
  Fault longStall = fault(FaultAction::Stall, "/teams/workflow");
  longStall.delay = std::chrono::minutes(10);
  sandbox_->faults().set({longStall});
  auto impatient = client();
  impatient->set_read_timeout(std::chrono::milliseconds(200));
  const auto abandoned = impatient->Post("/teams/workflow", kTeamsMessage, kJsonType);
  EXPECT_FALSE(abandoned);
  sandbox_->stop();
}

TEST(FaultsFile, ReadsEveryActionAndRefusesBadEntries) {
  const auto parsed = json::parse(R"([
    {"method":"PUT","path":"/techdata-subs/_doc/","match":"prefix","nth":3,"action":"status",
     "status":503,"body":{"error":"busy"}},
    {"path":"/endCustomer/details/2","action":"malformed"},
    {"path":"/x","action":"cut","delayMs":5},
    {"path":"/x","action":"drop"},
    {"path":"/x","action":"stall","delayMs":250},
    {"path":"/x","action":"lost-answer"},
    {"path":"/x","action":"cut-chunked"},
    {"path":"/x","action":"trickle","delayMs":1500},
    {"path":"/x","action":"oversize","bytes":1048577,"chunked":true},
    {"path":"/x","action":"redirect","status":307,"location":"https://elsewhere.example/x"},
    {"path":"/x/","match":"prefix","action":"endless","body":{"page":"{page}"}}
  ])");
  ASSERT_TRUE(parsed.ok());
  const auto faults = parseFaults(*parsed);
  ASSERT_TRUE(faults.ok()) << faults.error();
  ASSERT_EQ(faults->size(), 11u);
  const Fault& first = (*faults)[0];
  EXPECT_EQ(first.method, "PUT");
  EXPECT_TRUE(first.prefix);
  EXPECT_EQ(first.nth, 3u);
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.body, R"({"error":"busy"})");
  EXPECT_EQ((*faults)[1].action, FaultAction::Malformed);
  EXPECT_EQ((*faults)[2].delay, std::chrono::milliseconds(5));
  EXPECT_EQ((*faults)[3].action, FaultAction::Drop);
  EXPECT_EQ((*faults)[4].action, FaultAction::Stall);
  EXPECT_EQ((*faults)[5].action, FaultAction::LostAnswer);
  EXPECT_EQ((*faults)[6].action, FaultAction::CutChunked);
  EXPECT_EQ((*faults)[7].action, FaultAction::Trickle);
  EXPECT_EQ((*faults)[7].delay, std::chrono::milliseconds(1500));
  EXPECT_EQ((*faults)[8].bytes, 1048577u);
  EXPECT_TRUE((*faults)[8].chunked);
  EXPECT_EQ((*faults)[9].status, 307);
  EXPECT_EQ((*faults)[9].location, "https://elsewhere.example/x");
  EXPECT_EQ((*faults)[10].body, R"({"page":"{page}"})");

  for (const char* bad :
       {R"([{"action":"drop"}])", R"([{"path":"/x","action":"explode"}])",
        R"([{"path":"/x","action":"stall"}])", R"([{"path":"/x","action":"trickle"}])",
        R"([{"path":"/x","action":"oversize"}])", R"([{"path":"/x","action":"redirect"}])",
        R"([{"path":"/x","action":"drop","nth":-1}])",
        R"([{"path":"/x","action":"drop","typo":1}])",
        R"([{"path":"/x","action":"status","status":99}])", R"({})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseFaults(*json::parse(bad)).ok());
  }
}

TEST(FaultsFile, ReadsTimesAndRetryAfterAndRefusesTheirMisuse) {
  const auto parsed = json::parse(R"([
    {"path":"/x","nth":2,"times":3,"action":"status","status":503,"retryAfter":"120"},
    {"path":"/x","nth":4,"action":"lost-answer"},
    {"path":"/x","action":"status","status":429,"retryAfter":"Wed, 21 Oct 2015 07:28:00 GMT"}
  ])");
  ASSERT_TRUE(parsed.ok());
  const auto faults = parseFaults(*parsed);
  ASSERT_TRUE(faults.ok()) << faults.error();
  ASSERT_EQ(faults->size(), 3u);
  EXPECT_EQ((*faults)[0].times, 3u);
  EXPECT_EQ((*faults)[0].retryAfter, "120");
  EXPECT_EQ((*faults)[1].times, 1u);
  EXPECT_EQ((*faults)[1].retryAfter, "");
  EXPECT_EQ((*faults)[2].retryAfter, "Wed, 21 Oct 2015 07:28:00 GMT");

  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"([{"path":"/x","action":"drop","times":2}])", "times needs nth above 0"},
      {R"([{"path":"/x","action":"drop","nth":0,"times":2}])", "times needs nth above 0"},
      {R"([{"path":"/x","action":"drop","nth":1,"times":0}])", "times must be a whole number"},
      {R"([{"path":"/x","action":"drop","retryAfter":"2"}])", "only for status answers"},
      {R"([{"path":"/x","action":"status","retryAfter":""}])", "retryAfter must be"},
      {R"([{"path":"/x","action":"status","retryAfter":"2\r\nX: y"}])", "retryAfter must be"},
      {R"([{"path":"/x","action":"status","retryAfter":2}])", "retryAfter must be a string"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    const auto result = parseFaults(*json::parse(c.text));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
  }
}

}  // namespace
}  // namespace seatrelay::sandbox

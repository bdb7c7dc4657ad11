// The sandbox's request log, connection count and /_sandbox/ read-out routes.
#include "request_log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/json.h"
#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

class RequestLogTest : public testing::SandboxTest {
 protected:
  void SetUp() override { start(); }

  json::Value getJson(const std::string& path) const {
    const auto result = client()->Get(path);
    EXPECT_TRUE(result);
    if (!result) return {};
    EXPECT_EQ(result->status, 200);
    auto value = json::parse(result->body);
    EXPECT_TRUE(value.ok()) << result->body;
    return value.ok() ? *value : json::Value();
  }
};

TEST_F(RequestLogTest, KeepsEachRequestAsReceived) {
  httplib::Headers headers = {{"Soin", "S-1"}, {"X-Custom", "v"}};
  client()->Put("/techdata-subs/_doc/a%2Fb?refresh=true", headers, R"({"k":"é"})", kJsonType);

  const auto log = sandbox_->requests().entries();
  ASSERT_EQ(log.size(), 1u);
  const LoggedRequest& request = log[0];
  EXPECT_EQ(request.sequence, 1u);
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.target, "/techdata-subs/_doc/a%2Fb?refresh=true");
  EXPECT_EQ(request.body, R"({"k":"é"})");
  auto header = [&](const std::string& name) -> std::string {
    for (const auto& [n, v] : request.headers) {
      if (n == name) return v;
    }
    return "<absent>";
  };
  EXPECT_EQ(header("Soin"), "S-1");  // the name as the client wrote it
  EXPECT_EQ(header("X-Custom"), "v");
  EXPECT_EQ(header("Content-Type"), kJsonType);
  EXPECT_EQ(header("REMOTE_ADDR"), "<absent>");
  EXPECT_EQ(header("LOCAL_PORT"), "<absent>");

  const json::Value overHttp = getJson("/_sandbox/requests");
  ASSERT_NE(overHttp.asArray(), nullptr);
  ASSERT_EQ(overHttp.asArray()->size(), 1u);  // the read-out itself is not logged
  EXPECT_EQ(json::write((*overHttp.asArray())[0]), json::write(toJson(request)));
}

TEST_F(RequestLogTest, CountsConnectionsAcceptedAndConnectionsUsed) {
  auto kept = client();
  kept->set_keep_alive(true);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(kept->Post("/teams/workflow", "{}", kJsonType)->status, 202);
  kept->stop();
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(client()->Post("/teams/workflow", "{}", kJsonType)->status, 202);

  EXPECT_EQ(sandbox_->connectionsAccepted(), 3u);
  EXPECT_EQ(sandbox_->requests().connectionCount(), 3u);
  EXPECT_EQ(sandbox_->requests().requestCount(), 5u);
  const auto log = sandbox_->requests().entries();
  EXPECT_EQ(log[0].connection, log[2].connection);
  EXPECT_NE(log[2].connection, log[3].connection);

  const json::Value stats = getJson("/_sandbox/stats");
  EXPECT_EQ(stats.find("connections")->asInt(), 3);
  EXPECT_EQ(stats.find("acceptedConnections")->asInt(), 4);  // the stats request's own
  EXPECT_EQ(stats.find("requests")->asInt(), 5);
  EXPECT_EQ(stats.find("teamsMessages")->asInt(), 5);
}

TEST_F(RequestLogTest, ControlRoutesShowDocumentsAndMessagesAndSetFaults) {
  const httplib::Headers auth = {
      {"Authorization", "Basic " + testing::base64("elastic:sandbox-password")}};
  client()->Put("/techdata-subs/_doc/k%201", auth, R"({"n":1})", kJsonType);
  client()->Post("/teams/connector", R"({"text":"t"})", kJsonType);

  const auto documents = client()->Get("/_sandbox/documents");
  ASSERT_TRUE(documents);
  EXPECT_EQ(documents->body, R"([{"_index":"techdata-subs","_id":"k 1","_version":1,"_seq_no":0,)"
                             R"("_primary_term":1,"found":true,"_source":{"n":1}}])");
  const json::Value messages = getJson("/_sandbox/messages");
  EXPECT_EQ(json::write(messages), R"([{"path":"/teams/connector","body":"{\"text\":\"t\"}"}])");

  const auto set =
      client()->Put("/_sandbox/faults",
                    R"([{"path":"/teams/connector","action":"status","status":500}])", kJsonType);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200);
  EXPECT_EQ(client()->Post("/teams/connector", R"({"text":"t"})", kJsonType)->status, 500);
  EXPECT_EQ(client()->Put("/_sandbox/faults", R"([{"action":"nope"}])", kJsonType)->status, 400);

  EXPECT_EQ(client()->Post("/_sandbox/reset", "", "text/plain")->status, 200);
  EXPECT_EQ(sandbox_->requests().requestCount(), 0u);
  EXPECT_EQ(sandbox_->documents().size(), 0u);
  EXPECT_TRUE(sandbox_->teamsMessages().empty());
  EXPECT_EQ(client()->Get("/_sandbox/nothing")->status, 404);
  EXPECT_EQ(sandbox_->requests().requestCount(), 0u);
}

TEST(RequestLogLimit, KeepsTheLatestEntriesButCountsAll) {
  RequestLog log(2);
  for (std::uint64_t connection : {7, 7, 8}) {
    LoggedRequest request;
    request.connection = connection;
    log.record(request);
  }
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].sequence, 2u);
  EXPECT_EQ(entries[1].sequence, 3u);
  EXPECT_EQ(log.requestCount(), 3u);
  EXPECT_EQ(log.connectionCount(), 2u);
}

}  // namespace
}  // namespace seatrelay::sandbox

// The fake Teams webhooks: the connector's "1" and the workflow's 202.
#include "teams_service.h"

#include <gtest/gtest.h>

#include "sandbox_test_support.h"

namespace seatrelay::sandbox {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kMessage =
    R"({"title":"R\u00e9sum\u00e9","text":"\u003cb\u003e1\u003c/b\u003e"})";

class TeamsServiceTest : public testing::SandboxTest {
 protected:
  void SetUp() override { start(); }
};

TEST_F(TeamsServiceTest, ConnectorAnswersOneAndWorkflowAnswersAccepted) {
  const auto connector = client()->Post("/teams/connector", kMessage, kJsonType);
  ASSERT_TRUE(connector);
  EXPECT_EQ(connector->status, 200);
  EXPECT_EQ(connector->body, "1");

  const auto workflow = client()->Post("/teams/workflow", kMessage, kJsonType);
  ASSERT_TRUE(workflow);
  EXPECT_EQ(workflow->status, 202);
  EXPECT_EQ(workflow->body, "");

  const auto messages = sandbox_->teamsMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].path, "/teams/connector");
  EXPECT_EQ(messages[0].body, kMessage);
  EXPECT_EQ(messages[1].path, "/teams/workflow");
}

TEST_F(TeamsServiceTest, RefusesPayloadsAsTeamsDoes) {
  struct Case {
    const char* path;
    const char* body;
    int status;
  };
  const Case cases[] = {
      {"/teams/connector", "{not json", 400},
      {"/teams/connector", R"({"title":"only a title"})", 400},
      {"/teams/workflow", "{not json", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    const auto result = client()->Post(c.path, c.body, kJsonType);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_NE(result->body, "1");
  }
  EXPECT_TRUE(sandbox_->teamsMessages().empty());
}

}  // namespace
}  // namespace seatrelay::sandbox

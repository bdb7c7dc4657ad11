// The files an operator installs: the systemd units verify, the cron line runs as written (with
// its paths moved into a test directory), and the index template maps every field a document
// has, with a type that takes its values.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/run_fixture.h"
#include "searchindex/index_template.h"
#include "techdata/records.h"

namespace seatrelay::e2e {
namespace {

const std::string kDeploy = std::string(SEATRELAY_SOURCE_DIR) + "/deploy/";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

TEST(DeployUnits, VerifyWithSystemd) {
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "systemd-analyze is not installed";
  }
  // systemd-analyze checks that ExecStart names an executable: the built program stands in for
  // the installed one.
  testing::TempDir units;
  for (const char* name : {"seatrelay.service", "seatrelay.timer", "seatrelay-failed@.service"}) {
    units.write(name,
                replaced(readFile(kDeploy + name), "/usr/local/bin/seatrelay", SEATRELAY_BINARY));
  }
  const testing::ProcessResult result = testing::runProcess(
      {.args = {"/bin/sh", "-c",
                "systemd-analyze verify --man=no seatrelay.service seatrelay.timer "
                "seatrelay-failed@.service"},
       .env = {{"PATH", "/usr/bin:/bin"}},
       .workingDirectory = units.path()});
  EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
}

class CronLineTest : public RunTest {};

TEST_F(CronLineTest, RunsAsWrittenOnceItsDirectoriesExist) {
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Adobe", "a")}}})}}});
  std::string line;
  std::istringstream cron(readFile(kDeploy + "seatrelay.cron"));
  for (std::string each; std::getline(cron, each);) {
    if (!each.empty() && each[0] != '#' && each.find('=') == std::string::npos) line = each;
  }
  // minute hour day month weekday user command
  const std::regex entry(R"(^(\S+\s+){5}seatrelay\s+(.+)$)");
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(line, parts, entry)) << line;

  testing::TempDir root;
  std::string settings;
  for (const auto& [name, value] : environment()) settings += name + "='" + value + "'\n";
  root.write("seatrelay.env", settings);
  ASSERT_EQ(std::system(("mkdir -p " + root.path() + "/lib " + root.path() + "/log").c_str()), 0);
  std::string command = parts[2];
  command = replaced(command, "/var/lib/seatrelay", root.path() + "/lib");
  command = replaced(command, "/var/log/seatrelay", root.path() + "/log");
  command = replaced(command, "/etc/seatrelay/seatrelay.env", root.path() + "/seatrelay.env");
  const std::string program = SEATRELAY_BINARY;
  const std::string bin = program.substr(0, program.rfind('/'));

  const testing::ProcessResult result =
      testing::runProcess({.args = {"/bin/sh", "-c", command},
                           .env = {{"PATH", bin + ":/usr/bin:/bin"}},
                           .workingDirectory = root.path()});
  EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
  const std::string log = readFile(root.path() + "/log/seatrelay.log");
  EXPECT_NE(log.find("Traitement terminé pour seatrelay"), std::string::npos) << log;
  EXPECT_EQ(sandbox().documents().all().size(), 1u);
}

// Every leaf of a filled document, by dotted path, with the JSON kind of its value.
void leaves(const json::Value& value, const std::string& path,
            std::map<std::string, json::Value::Kind>& out) {
  if (const json::Object* object = value.asObject()) {
    for (const auto& [name, member] : *object) {
      leaves(member, path.empty() ? name : path + "." + name, out);
    }
  } else if (const json::Array* array = value.asArray()) {
    for (const json::Value& element : *array) leaves(element, path, out);
  } else {
    out[path] = value.kind();
  }
}

// The template's field types by dotted path.
void mapped(const json::Value& properties, const std::string& path,
            std::map<std::string, std::string>& out) {
  for (const auto& [name, field] : *properties.asObject()) {
    const std::string full = path.empty() ? name : path + "." + name;
    if (const json::Value* nested = field.find("properties")) {
      mapped(*nested, full, out);
    } else {
      out[full] = field.find("type")->text();
    }
  }
}

TEST(IndexTemplate, MapsEveryFieldOfADocumentWithATypeThatTakesIt) {
  techdata::Subscription s;
  s.SfID = "a0X";
  s.Quantity = 3;
  s.UnitPrice = 12.5;
  s.CreatedDate = "2024-03-01T09:05:07+0000";
  techdata::SubscriptionHistoryEntry entry;
  entry.CreatedBy = "api";
  entry.TotalSeats = 3;
  s.SubscriptionHistory = {entry};
  const auto document = json::parse(techdata::toJson(s));
  ASSERT_TRUE(document.ok());
  std::map<std::string, json::Value::Kind> documentFields;
  leaves(*document, "", documentFields);

  const auto parsed = json::parse(searchindex::indexTemplate());
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed->find("index_patterns")->asArray()->at(0).text(), "techdata-subs");
  std::map<std::string, std::string> types;
  mapped(*parsed->find("template")->find("mappings")->find("properties"), "", types);

  EXPECT_EQ(types.size(), documentFields.size());
  for (const auto& [path, kind] : documentFields) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(types.contains(path)) << "not mapped";
    const std::string& type = types[path];
    if (kind == json::Value::Kind::String) {
      EXPECT_TRUE(type == "keyword" || type == "text" || type == "date") << type;
    } else {
      EXPECT_TRUE(type == "long" || type == "double") << type;
    }
  }
  EXPECT_EQ(types["unitPrice"], "double") << "a whole first price must not make it a long";
  EXPECT_EQ(readFile(kDeploy + "techdata-subs.index-template.json"),
            std::string(searchindex::indexTemplate()));
}

}  // namespace
}  // namespace seatrelay::e2e

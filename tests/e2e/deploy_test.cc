// The files an operator installs: the systemd units verify, the cron line runs as written (with
// its paths moved into a test directory), and the index template maps every field a document
// has, with a type that takes its values.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/run_fixture.h"
#include "searchindex/index_template.h"
#include "techdata/records.h"

namespace seatrelay::e2e {
namespace {

const std::string kDeploy = std::string(SEATRELAY_SOURCE_DIR) + "/deploy/";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

const char* const kUnits[] = {"seatrelay.service", "seatrelay.timer", "seatrelay@.service",
                              "seatrelay@.timer", "seatrelay-failed@.service"};

TEST(DeployUnits, VerifyWithSystemdAndAreConfined) {
  const std::string analyze = testing::programOnPath("systemd-analyze");
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed";
  // systemd-analyze checks that ExecStart names an executable: the built program stands in for
  // the installed one.
  testing::TempDir units;
  std::string names;
  for (const char* name : kUnits) {
    units.write(name,
                replaced(readFile(kDeploy + name), "/usr/local/bin/seatrelay", SEATRELAY_BINARY));
    names += std::string(" ") + name;
  }
  // A tenant's instances, as `systemctl enable seatrelay@acme-eu.timer` makes them.
  for (const char* kind : {"service", "timer"}) {
    const std::string instance = std::string("seatrelay@acme-eu.") + kind;
    std::filesystem::create_symlink(std::string("seatrelay@.") + kind,
                                    units.path() + "/" + instance);
    names += " ./" + instance;
  }
  const testing::ProcessResult verified =
      testing::runProcess({.args = {"/bin/sh", "-c", analyze + " verify --man=no" + names},
                           .env = {{"PATH", "/usr/bin:/bin"}},
                           .workingDirectory = units.path()});
  EXPECT_EQ(verified.exitStatus, 0) << verified.out << verified.err;
  EXPECT_EQ(verified.err, "");

  // The exposure systemd rates, at most 3.0 ("OK"), for the service and the tenants' template.
  for (const char* service : {"seatrelay.service", "seatrelay@.service"}) {
    SCOPED_TRACE(service);
    const testing::ProcessResult rated =
        testing::runProcess({.args = {analyze, "security", "--offline=true", "--threshold=30",
                                      std::string("./") + service},
                             .env = {{"PATH", "/usr/bin:/bin"}},
                             .workingDirectory = units.path()});
    EXPECT_EQ(rated.exitStatus, 0) << rated.out << rated.err;
    EXPECT_NE(rated.out.find("Overall exposure level"), std::string::npos) << rated.out;
  }
}

// The groups of system calls systemd-analyze knows, each expanded to its calls.
std::map<std::string, std::set<std::string>> systemCallGroups(const std::string& analyze) {
  const testing::ProcessResult listed = testing::runProcess({.args = {analyze, "syscall-filter"},
                                                             .env = {{"PATH", "/usr/bin:/bin"}},
                                                             .workingDirectory = "/"});
  std::map<std::string, std::vector<std::string>> members;
  std::string group;
  std::istringstream in(listed.out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("@")) {
      group = line;
    } else if (!group.empty() && line.starts_with("    ") && line.find('#') == std::string::npos) {
      members[group].push_back(line.substr(line.find_first_not_of(' ')));
    }
  }
  std::map<std::string, std::set<std::string>> expanded;
  const std::function<std::set<std::string>(const std::string&)> expand =
      [&](const std::string& name) {
        std::set<std::string> calls;
        for (const std::string& member : members[name]) {
          if (member.starts_with("@")) {
            const std::set<std::string> nested = expand(member);
            calls.insert(nested.begin(), nested.end());
          } else {
            calls.insert(member);
          }
        }
        return calls;
      };
  for (const auto& [name, list] : members) expanded[name] = expand(name);
  return expanded;
}

// The units' confinement lets a whole run through: every system call a run makes (over TLS, as
// against the real services), traced with strace, is one the units' SystemCallFilter allows,
// and every socket is of a family RestrictAddressFamilies allows. (A host without systemd as its
// init cannot start the unit itself.)
class UnitConfinementTest : public RunTest {};

TEST_F(UnitConfinementTest, LetsEverySystemCallAndSocketOfARunThrough) {
  const std::string strace = testing::programOnPath("strace");
  const std::string analyze = testing::programOnPath("systemd-analyze");
  if (strace.empty() || analyze.empty()) GTEST_SKIP() << "needs strace and systemd-analyze";
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A",
          {subscriptionPage(2, 1,
                            {{{"A-1", subscriptionJson("Microsoft", "a")},
                              {"A-2", subscriptionJson("Adobe", "b")}}})}}},
        {}, /*tls=*/true);
  const std::string trace = workDir() + "/trace";
  result_ = testing::runProcess({.args = {strace, "-f", "-qq", "-o", trace, SEATRELAY_BINARY},
                                 // LeakSanitizer cannot run under ptrace.
                                 .env = environment({{"RUN_SUMMARY_FILE", "last-run.json"},
                                                     {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                 .workingDirectory = workDir()});
  ASSERT_EQ(result_.exitStatus, 0) << result_.out << result_.err;

  std::set<std::string> calls;
  std::set<std::string> families;
  static const std::regex call(R"(^\d+ +([a-z0-9_]+)\()");
  static const std::regex socket(R"(socket(pair)?\((AF_[A-Z0-9]+))");
  std::istringstream lines(readFile(trace));
  for (std::string line; std::getline(lines, line);) {
    std::smatch parts;
    if (std::regex_search(line, parts, call)) calls.insert(parts[1]);
    if (std::regex_search(line, parts, socket)) families.insert(parts[2]);
  }
  ASSERT_TRUE(calls.contains("connect")) << readFile(trace).substr(0, 2000);

  const auto groups = systemCallGroups(analyze);
  std::set<std::string> allowed = groups.at("@default");
  std::set<std::string> denied;
  std::set<std::string> addressFamilies;
  std::istringstream unit(readFile(kDeploy + "seatrelay.service"));
  for (std::string line; std::getline(unit, line);) {
    if (line.starts_with("SystemCallFilter=")) {
      std::string value = line.substr(line.find('=') + 1);
      const bool deny = value.starts_with("~");
      std::istringstream names(deny ? value.substr(1) : value);
      for (std::string name; names >> name;) {
        const std::set<std::string> named =
            name.starts_with("@") ? groups.at(name) : std::set<std::string>{name};
        (deny ? denied : allowed).insert(named.begin(), named.end());
      }
    } else if (line.starts_with("RestrictAddressFamilies=")) {
      std::istringstream names(line.substr(line.find('=') + 1));
      for (std::string name; names >> name;) addressFamilies.insert(name);
    }
  }
  for (const std::string& name : calls) {
    EXPECT_TRUE(allowed.contains(name) && !denied.contains(name)) << name << " is filtered out";
  }
  for (const std::string& family : families) {
    EXPECT_TRUE(addressFamilies.contains(family)) << family << " is not an allowed family";
  }
}

// What every unit holds in common: a skipped run is a success, and the progress line is on.
TEST(DeployUnits, ServicesCountASkippedRunAsASuccess) {
  for (const char* service : {"seatrelay.service", "seatrelay@.service"}) {
    SCOPED_TRACE(service);
    const std::string unit = readFile(kDeploy + service);
    EXPECT_NE(unit.find("\nSuccessExitStatus=75\n"), std::string::npos);
    EXPECT_NE(unit.find("\nEnvironment=PROGRESS_SECONDS=60\n"), std::string::npos);
  }
  const std::string tenant = readFile(kDeploy + "seatrelay@.service");
  for (const char* line : {"EnvironmentFile=/etc/seatrelay/%i.env",
                           "Environment=LOCK_FILE=/var/lib/seatrelay/%i/seatrelay.lock",
                           "Environment=RUN_SUMMARY_FILE=/var/lib/seatrelay/%i/last-run.json",
                           "StateDirectory=seatrelay/%i"}) {
    EXPECT_NE(tenant.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  }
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

// The README's settings directory: 750, owner root, group seatrelay; the file 600, owned by the
// service user. The service user must read it (--check says so), and the system's reason is
// named when it cannot (the directory's group root, as an earlier README had it). Run as root,
// with nobody standing in for the service user; nothing outside a test directory changes.
class DocumentedSetupTest : public RunTest {};

TEST_F(DocumentedSetupTest, TheServiceUserReadsItsSettingsAndIsToldWhyNot) {
  const std::string setpriv = testing::programOnPath("setpriv");
  if (::geteuid() != 0 || setpriv.empty()) GTEST_SKIP() << "needs root and setpriv";
  constexpr uid_t kServiceUser = 65534;
  constexpr gid_t kServiceGroup = 65534;
  start({endCustomerPage(1, {{"A", "Alpha"}})},
        {{"A", {subscriptionPage(1, 1, {{{"A-1", subscriptionJson("Adobe", "a")}}})}}});
  testing::TempDir root;
  ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
  // The program as an installation has it: where the service user may run it, whatever the
  // modes of the build tree's directories.
  const std::string program = root.path() + "/seatrelay";
  std::filesystem::copy_file(SEATRELAY_BINARY, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const std::string etc = root.path() + "/etc";
  ASSERT_EQ(::mkdir(etc.c_str(), 0750), 0);
  std::string settings;
  for (const auto& [name, value] : environment()) settings += name + "='" + value + "'\n";
  const std::string file = etc + "/seatrelay.env";
  std::ofstream(file) << settings;
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(::chown(file.c_str(), kServiceUser, kServiceGroup), 0);

  const auto checkAsServiceUser = [&] {
    return testing::runProcess({.args = {setpriv, "--reuid=" + std::to_string(kServiceUser),
                                         "--regid=" + std::to_string(kServiceGroup),
                                         "--clear-groups", program, "--env-file", file, "--check"},
                                .env = {{"PATH", "/usr/bin:/bin"}},
                                .workingDirectory = root.path()});
  };
  ASSERT_EQ(::chown(etc.c_str(), 0, kServiceGroup), 0);
  testing::ProcessResult checked = checkAsServiceUser();
  EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
  EXPECT_NE(checked.out.find("settings: OK\n"), std::string::npos) << checked.out;

  ASSERT_EQ(::chown(etc.c_str(), 0, 0), 0);
  checked = checkAsServiceUser();
  EXPECT_EQ(checked.exitStatus, 1);
  EXPECT_NE(checked.out.find("settings: --env-file '" + file +
                             "': the file cannot be read: Permission denied"),
            std::string::npos)
      << checked.out;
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

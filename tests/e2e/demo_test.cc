// scripts/demo run as a newcomer runs it, on the programs already built: two runs of the real
// program against the sandbox with their closing lines and read-outs; and, with a stand-in for
// the program, the environment and directory the program gets, the exit status passed on, and
// the sandbox and temporary files gone afterwards.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/subprocess.h"

namespace seatrelay::testing {
namespace {

#ifdef SEATRELAY_SANDBOX_DIR

const std::filesystem::path kBuildDir = std::filesystem::path(SEATRELAY_BINARY).parent_path();
const std::string kDemo =
    (std::filesystem::path(SEATRELAY_SANDBOX_DIR).parent_path() / "scripts" / "demo").string();
constexpr std::chrono::seconds kDemoLimit{90};

// The demo with the build step skipped, programs from `buildDir`, run from `tmp` with its
// temporary files there too.
ProcessResult runDemo(const std::string& buildDir, const std::string& tmp) {
  return runProcess({.args = {"/bin/bash", kDemo},
                     .env = {{"PATH", "/usr/bin:/bin"},
                             {"SEATRELAY_DEMO_NO_BUILD", "1"},
                             {"BUILD_DIR", buildDir},
                             {"TMPDIR", tmp},
                             {"SEATRELAY_OPERATOR_SECRET", "must-not-reach-the-program"}},
                     .workingDirectory = tmp,
                     .timeout = kDemoLimit});
}

// The text under the heading line "==== <heading>", up to the next heading.
std::string section(const std::string& out, const std::string& heading) {
  const std::size_t start = out.find("\n==== " + heading);
  if (start == std::string::npos) return "(no section " + heading + ")";
  const std::size_t body = out.find('\n', start + 1);
  return out.substr(body + 1, out.find("\n==== ", body) - body - 1);
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The sandbox's URL from the line "sandbox: <url> (pid N)".
std::string sandboxURL(const std::string& out) {
  const std::size_t start = out.find("sandbox: http");
  if (start == std::string::npos) return {};
  const std::size_t url = start + std::string("sandbox: ").size();
  return out.substr(url, out.find(' ', url) - url);
}

void expectSandboxStoppedAndFilesGone(const std::string& out, const TempDir& tmp) {
  const std::string url = sandboxURL(out);
  ASSERT_FALSE(url.empty()) << out;
  httplib::Client client(url);
  EXPECT_FALSE(client.Get("/_sandbox/stats")) << "the sandbox still answers";
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "temporary files left behind";
}

TEST(Demo, RunsTwiceAndShowsWhatReachedEachService) {
  TempDir tmp;
  const ProcessResult result = runDemo(kBuildDir.string(), tmp.path());
  ASSERT_EQ(result.exitStatus, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  // The template first, as on a new installation: the sandbox maps like Elasticsearch.
  const std::string url = sandboxURL(result.out);
  EXPECT_TRUE(contains(section(result.out, "Installing the search index's template"),
                       "search index: template techdata-subs installed at " + url + "\n"))
      << result.out;

  const struct {
    const char* run;
    const char* closing;
    const char* salesforce;
  } runs[] = {
      {"1",
       "Subscriptions created : 3\n"
       "[INFO] ",
       "1 login, 1 query, 3 records created, 2 updated\n"},
      {"2",
       "Subscriptions created : 0\n"
       "[INFO] ",
       "1 login, 1 query, 0 records created, 5 updated\n"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string("run ") + run.run);
    const std::string log = section(result.out, std::string("Run ") + run.run + ": the program");
    EXPECT_TRUE(contains(log, run.closing)) << log;
    EXPECT_TRUE(contains(log, "Traitement terminé pour seatrelay\nseatrelay exited with status 0"))
        << log;
    const std::string readout = section(result.out, std::string("Run ") + run.run + ": what");
    for (const std::string& part :
         {std::string("Tech Data: 1 token request, 3 end-customer pages, 6 subscription pages\n"),
          std::string("Search index \"techdata-subs\": 7 documents written\n"),
          std::string("  SUB-1001-C  Microsoft  a0Xsb0000000003AAA  LIC-000003\n"),
          std::string("  SUB-1003/2  Acronis    -                   -\n"),
          std::string("Salesforce \"Licence_Microsoft_365__c\": ") + run.salesforce,
          std::string("Teams: 1 message posted\n  POST /teams/connector\n"),
          std::string("    title: Résumé pour la tâche seatrelay\n"),
          std::string("    text:  Objets externes : 7\n")}) {
      EXPECT_TRUE(contains(readout, part)) << part << "\nin:\n" << readout;
    }
  }
  EXPECT_TRUE(contains(section(result.out, "Run 2: what"),
                       "  updated  SUB-1001-C     a0Xsb0000000003AAA  LIC-000003\n"));
  EXPECT_EQ(section(result.out, "The two runs"),
            "run 1: created 3, updated 2\n"
            "run 2: created 0, updated 5\n"
            "Run 2 found the licence records that run 1 created, and updated them.\n");
  EXPECT_TRUE(result.out.ends_with("\n==== Sandbox stopped ====\n")) << result.out;
  EXPECT_FALSE(contains(result.out, "example-salesforce-password"));
  expectSandboxStoppedAndFilesGone(result.out, tmp);
}

// A stand-in program that installs no template (--setup-index exits 0 at once), shows its
// environment and working directory, then exits with `first` on its first run and `second` on
// the next.
void writeStandIn(const TempDir& dir, int first, int second) {
  const std::string mark = dir.path() + "/ran-once";
  dir.write("seatrelay",
            "#!/bin/sh\nif [ \"$1\" = --setup-index ]; then exit 0; fi\n"
            "echo \"directory: $(ls -A)\"\nenv | sort\nif [ -e " +
                mark + " ]; then exit " + std::to_string(second) + "; fi\ntouch " + mark +
                "\nexit " + std::to_string(first) + "\n");
  std::filesystem::permissions(dir.path() + "/seatrelay", std::filesystem::perms::owner_all);
  std::filesystem::create_symlink(SEATRELAY_SANDBOX_PROGRAM, dir.path() + "/seatrelay-sandbox");
}

TEST(Demo, GivesTheProgramOnlySandboxSettingsAndPassesOnTheFirstFailure) {
  const struct {
    const char* name;
    int first;
    int second;
    int expected;
  } cases[] = {
      {"both runs fail", 3, 4, 3},
      {"the second run fails", 0, 4, 4},
      {"both runs complete", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir build;
    TempDir tmp;
    writeStandIn(build, c.first, c.second);
    const ProcessResult result = runDemo(build.path(), tmp.path());
    EXPECT_EQ(result.exitStatus, c.expected) << result.out << result.err;

    const std::string log = section(result.out, "Run 1: the program");
    EXPECT_TRUE(contains(log, "directory: \n")) << log;
    EXPECT_FALSE(contains(log, "SEATRELAY_OPERATOR_SECRET")) << log;
    EXPECT_FALSE(contains(log, "TMPDIR=")) << log;
    const std::string url = sandboxURL(result.out);
    for (const std::string& setting :
         {"TECHDATA_API_URL=" + url + "\n", "TECHDATA_LOGIN_URL=" + url + "/as/token.oauth2\n",
          "ELASTICSEARCH_URL=" + url + "\n", "SALESFORCE_URL=" + url + "\n",
          "TEAMS_URL=" + url + "/teams/connector\n", std::string("PATH=/usr/bin:/bin\n")}) {
      EXPECT_TRUE(contains(log, setting)) << setting << "\nin:\n" << log;
    }
    EXPECT_TRUE(contains(section(result.out, "Run 2: the program"),
                         "seatrelay exited with status " + std::to_string(c.second)));
    expectSandboxStoppedAndFilesGone(result.out, tmp);
  }
}

TEST(Demo, StopsWhenAProgramIsMissing) {
  TempDir build;
  TempDir tmp;
  const ProcessResult result = runDemo(build.path(), tmp.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(contains(result.err, "/seatrelay is missing; run 'make build' first")) << result.err;
}

#endif  // SEATRELAY_SANDBOX_DIR

}  // namespace
}  // namespace seatrelay::testing

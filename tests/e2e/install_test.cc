// Installing: `cmake --install` into a staging directory (DESTDIR) for several prefixes, and the
// Debian package unpacked into a scratch root. Units and the cron line start the program of
// their prefix, every file lands where the system looks for it, and the host is never touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/subprocess.h"

namespace seatrelay::e2e {
namespace {

using seatrelay::testing::readFile;

namespace fs = std::filesystem;

const fs::path kBuildDir = fs::path(SEATRELAY_BINARY).parent_path();

testing::ProcessResult run(std::vector<std::string> args,
                           std::map<std::string, std::string> env = {}) {
  env.emplace("PATH", "/usr/bin:/bin:/usr/sbin:/sbin");
  return testing::runProcess(
      {.args = std::move(args), .env = std::move(env), .workingDirectory = kBuildDir.string()});
}

// The unit directory of an installation under `root`: the first of `candidates` that holds the
// service.
fs::path unitDir(const fs::path& root, std::initializer_list<const char*> candidates) {
  for (const char* dir : candidates) {
    if (fs::exists(root / fs::path(dir).relative_path() / "seatrelay.service")) {
      return root / fs::path(dir).relative_path();
    }
  }
  return {};
}

// What every installation holds, for the program installed as `program`.
void expectInstalled(const fs::path& root, const fs::path& units, const fs::path& share,
                     const fs::path& doc, const std::string& program) {
  ASSERT_FALSE(units.empty()) << "no unit directory";
  for (const char* unit : {"seatrelay.service", "seatrelay@.service"}) {
    SCOPED_TRACE(unit);
    const std::string text = readFile(units / unit);
    EXPECT_NE(text.find("\nExecStart=" + program + "\n"), std::string::npos) << text;
    if (!program.starts_with("/usr/local/")) {
      EXPECT_EQ(text.find("/usr/local/bin"), std::string::npos) << "the shipped prefix is gone";
    }
  }
  for (const char* unit : {"seatrelay.timer", "seatrelay@.timer", "seatrelay-failed@.service"}) {
    EXPECT_TRUE(fs::exists(units / unit)) << unit;
  }
  // sysusers.d and tmpfiles.d: beside the units' lib, or in /usr/lib for the prefix /usr.
  const auto configOf = [&](const char* kind) {
    for (const fs::path& lib : {units.parent_path().parent_path(), root / "usr/lib"}) {
      if (fs::exists(lib / kind / "seatrelay.conf")) return readFile(lib / kind / "seatrelay.conf");
    }
    return std::string();
  };
  EXPECT_NE(configOf("sysusers.d").find("u seatrelay "), std::string::npos);
  EXPECT_NE(configOf("tmpfiles.d").find("d /etc/seatrelay 0750 root seatrelay"), std::string::npos);
  const std::string cron = readFile(share / "seatrelay/seatrelay.cron");
  const std::string bin = fs::path(program).parent_path().string();
  EXPECT_NE(cron.find("\nPATH=" + bin + ":"), std::string::npos) << cron;
  EXPECT_TRUE(fs::exists(share / "seatrelay/techdata-subs.index-template.json"));
  EXPECT_NE(readFile(doc / "env.example").find("ELASTICSEARCH_INDEX=techdata-subs"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(doc / "README.md"));
  EXPECT_TRUE(fs::exists(share / "man/man1/seatrelay.1.gz"));
  EXPECT_NE(readFile(share / "bash-completion/completions/seatrelay").find("complete -F"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(root / fs::path(program).relative_path()));
}

TEST(Install, WritesEachPrefixIntoItsUnitsAndPutsThemWhereSystemdLooks) {
  const std::string cmake = testing::programOnPath("cmake");
  if (cmake.empty()) GTEST_SKIP() << "cmake is not installed";
  for (const std::string prefix : {"/usr/local", "/opt/seatrelay", "/usr"}) {
    SCOPED_TRACE(prefix);
    testing::TempDir stage;
    const testing::ProcessResult installed = run(
        {cmake, "--install", kBuildDir.string(), "--prefix", prefix}, {{"DESTDIR", stage.path()}});
    ASSERT_EQ(installed.exitStatus, 0) << installed.out << installed.err;
    const fs::path root = stage.path();
    const fs::path base = root / fs::path(prefix).relative_path();
    const fs::path units = prefix == "/usr"
                               ? unitDir(root, {"/lib/systemd/system", "/usr/lib/systemd/system"})
                               : unitDir(root, {(prefix + "/lib/systemd/system").c_str()});
    expectInstalled(root, units, base / "share", base / "share/doc/seatrelay",
                    prefix + "/bin/seatrelay");
    // logrotate reads /etc/logrotate.d only: a package puts it there, another prefix beside the
    // cron file, to copy.
    EXPECT_TRUE(fs::exists(prefix == "/usr" ? root / "etc/logrotate.d/seatrelay"
                                            : base / "share/seatrelay/seatrelay.logrotate"));
  }
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cpack_ = testing::programOnPath("cpack");
    dpkgDeb_ = testing::programOnPath("dpkg-deb");
    if (cpack_.empty() || dpkgDeb_.empty()) GTEST_SKIP() << "cpack or dpkg-deb is not installed";
  }

  // Packages the build tree as `make package` does, into a directory of the test's own.
  void makePackage() {
    const testing::ProcessResult made =
        testing::runProcess({.args = {cpack_, "-G", "DEB", "-B", out_.path()},
                             .env = {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}},
                             .workingDirectory = kBuildDir.string(),
                             .timeout = std::chrono::seconds(120)});
    ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
    for (const auto& entry : fs::directory_iterator(out_.path())) {
      if (entry.path().extension() == ".deb") package_ = entry.path();
    }
    ASSERT_FALSE(package_.empty()) << made.out;
  }

  std::string cpack_;
  std::string dpkgDeb_;
  testing::TempDir out_;
  fs::path package_;
};

TEST_F(PackageTest, UnpacksIntoAScratchRootWithEveryFile) {
  ASSERT_NO_FATAL_FAILURE(makePackage());
  testing::TempDir root;
  const testing::ProcessResult unpacked = run({dpkgDeb_, "-x", package_.string(), root.path()});
  ASSERT_EQ(unpacked.exitStatus, 0) << unpacked.err;
  const fs::path usr = fs::path(root.path()) / "usr";
  expectInstalled(root.path(),
                  unitDir(root.path(), {"/lib/systemd/system", "/usr/lib/systemd/system"}),
                  usr / "share", usr / "share/doc/seatrelay", "/usr/bin/seatrelay");
  EXPECT_TRUE(fs::exists(fs::path(root.path()) / "etc/logrotate.d/seatrelay"));
  EXPECT_TRUE(fs::exists(usr / "share/doc/seatrelay/copyright"));

  const testing::ProcessResult control = run({dpkgDeb_, "-f", package_.string()});
  EXPECT_NE(control.out.find("Package: seatrelay\n"), std::string::npos) << control.out;
  EXPECT_NE(control.out.find("libcurl"), std::string::npos) << "its libraries as dependencies";
  const testing::ProcessResult version = run({(usr / "bin/seatrelay").string(), "--version"});
  EXPECT_EQ(version.exitStatus, 0) << version.err;
  EXPECT_TRUE(version.out.starts_with("seatrelay ")) << version.out;

  // The user and the directories, made in the scratch root as the package's configuration
  // makes them on a host: the settings' directory belongs to root with the group seatrelay, so
  // that the service user may enter it; the state and log directories to the user.
  const std::string sysusers = testing::programOnPath("systemd-sysusers");
  const std::string tmpfiles = testing::programOnPath("systemd-tmpfiles");
  if (sysusers.empty() || tmpfiles.empty() || ::geteuid() != 0) return;
  const testing::ProcessResult users = run({sysusers, "--root=" + root.path()});
  ASSERT_EQ(users.exitStatus, 0) << users.err;
  const testing::ProcessResult dirs = run({tmpfiles, "--root=" + root.path(), "--create"});
  ASSERT_EQ(dirs.exitStatus, 0) << dirs.err;
  const std::string passwd = "\n" + readFile(fs::path(root.path()) / "etc/passwd");
  const std::size_t entry = passwd.find("\nseatrelay:x:");
  ASSERT_NE(entry, std::string::npos) << passwd;
  unsigned uid = 0;
  unsigned gid = 0;
  ASSERT_EQ(std::sscanf(passwd.c_str() + entry + 1, "seatrelay:x:%u:%u:", &uid, &gid), 2);
  const struct {
    const char* path;
    unsigned owner;
  } made[] = {{"etc/seatrelay", 0}, {"var/lib/seatrelay", uid}, {"var/log/seatrelay", uid}};
  for (const auto& [path, owner] : made) {
    SCOPED_TRACE(path);
    struct stat dir {};
    ASSERT_EQ(::stat((fs::path(root.path()) / path).c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 07777, 0750u);
    EXPECT_EQ(dir.st_uid, owner);
    EXPECT_EQ(dir.st_gid, gid);
  }
}

TEST_F(PackageTest, LintianFindsNoError) {
  const std::string lintian = testing::programOnPath("lintian");
  if (lintian.empty()) GTEST_SKIP() << "lintian is not installed";
  ASSERT_NO_FATAL_FAILURE(makePackage());
  const testing::ProcessResult linted =
      testing::runProcess({.args = {lintian, "--fail-on", "error", package_.string()},
                           .env = {{"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"}},
                           .workingDirectory = out_.path(),
                           .timeout = std::chrono::seconds(120)});
  EXPECT_EQ(linted.exitStatus, 0) << linted.out << linted.err;
}

}  // namespace
}  // namespace seatrelay::e2e

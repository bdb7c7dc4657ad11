// Start-up: settings from the environment and .env, the credential checks in step order, the
// level names, and the program's own stop when nothing is configured.
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include "config/settings.h"
#include "platform/log.h"
#include "rsa_keys.h"
#include "support/service_test.h"
#include "support/subprocess.h"

namespace seatrelay::app {
namespace {

using config::mutableSettings;
using config::Settings;
using config::settings;
using platform::FatalStop;
using platform::LogLevel;
using testing::kHelpLine;

const char* const kVariables[] = {
    "LOG_LEVEL",
    "TECHDATA_API_URL",
    "TECHDATA_API_SECRET",
    "TECHDATA_API_SOIN",
    "ELASTICSEARCH_URL",
    "ELASTICSEARCH_TECHDATA_USER",
    "ELASTICSEARCH_TECHDATA_PASSWORD",
    "SALESFORCE_URL",
    "SALESFORCE_API_VERSION",
    "SALESFORCE_CLIENT_ID",
    "SALESFORCE_USER",
    "SALESFORCE_PWD",
    "SALESFORCE_SECURITY_TOKEN",
    "TEAMS_URL",
    "TECHDATA_LOGIN_URL",
    "HTTP_TIMEOUT",
    "TEAMS_WEBHOOK_KIND",
    "LOCK_FILE",
    "SALESFORCE_AUTH",
    "SALESFORCE_CLIENT_SECRET",
    "SALESFORCE_PRIVATE_KEY_FILE",
    "SALESFORCE_JWT_AUDIENCE",
    "ELASTICSEARCH_API_KEY",
    "HTTP_RETRIES",
    "HTTP_CONCURRENCY",
    "TEAMS_NOTIFY_FAILURE",
    "LOG_FORMAT",
    "RUN_SUMMARY_FILE",
    "SALESFORCE_API_RESERVE",
    "TEAMS_AUTH",
    "TEAMS_TENANT_ID",
    "TEAMS_CLIENT_ID",
    "TEAMS_CLIENT_SECRET",
    "TEAMS_AUDIENCE",
    "TEAMS_LOGIN_URL",
    "CHANGES_FILE",
    "INDEX_PRUNE",
    "INDEX_PRUNE_MAX_PERCENT",
    "RUN_TIMEOUT",
    "MAX_PAGES",
    "MAX_ANSWER_MB",
    "A_NAME_FROM_DOTENV",
};

const std::map<std::string, std::string> kGoodCredentials = {
    {"TECHDATA_API_SECRET", "s3cret"},
    {"TECHDATA_API_SOIN", "soin-1"},
    {"ELASTICSEARCH_TECHDATA_USER", "indexer"},
    {"ELASTICSEARCH_TECHDATA_PASSWORD", "pw"},
    {"SALESFORCE_CLIENT_ID", "default-client-id"},
    {"SALESFORCE_USER", "ops"},
    {"SALESFORCE_PWD", "sf-pw"},
    {"SALESFORCE_SECURITY_TOKEN", "sf-token"},
};

// Runs init() in a clean environment and working directory and keeps what it wrote, each line
// with its tag but without the time stamp.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      if (const char* value = std::getenv(name)) saved_[name] = value;
      unsetenv(name);
    }
    for (const auto& [name, value] : kGoodCredentials) setenv(name.c_str(), value.c_str(), 1);
    char* cwd = getcwd(nullptr, 0);
    previousDirectory_ = cwd;
    free(cwd);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    mutableSettings() = Settings{};
    platform::console().setLevel(LogLevel::Info);
  }

  void TearDown() override {
    EXPECT_EQ(chdir(previousDirectory_.c_str()), 0);
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    platform::console().setLevel(LogLevel::Info);
  }

  // Runs init(); returns true when it stopped the run.
  bool runInit(const std::optional<std::string>& envFile = std::nullopt) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool stopped = false;
    try {
      init(envFile);
    } catch (const FatalStop&) {
      stopped = true;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    errLines_ = testing::linesWithoutTimes(::testing::internal::GetCapturedStderr());
    lines_.clear();
    static const std::regex stamp(R"(^(\[[A-Z]{4}\]) \d{4}/\d{2}/\d{2} \d{2}:\d{2} )");
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find('\n', start);
      const std::string line = out.substr(start, end - start);
      lines_.push_back(std::regex_replace(line, stamp, "$1 "));
      start = end == std::string::npos ? out.size() : end + 1;
    }
    return stopped;
  }

  static void set(const char* name, const char* value) { setenv(name, value, 1); }

  testing::TempDir dir_;
  std::vector<std::string> lines_;
  std::vector<std::string> errLines_;  // standard error, without time stamps

 private:
  std::map<std::string, std::string> saved_;
  std::string previousDirectory_;
};

TEST_F(StartupTest, GoodEnvironmentWithoutDotEnvWritesOneLine) {
  EXPECT_FALSE(runInit());
  EXPECT_EQ(lines_, std::vector<std::string>{"[INFO] No .env file to load"});
  const Settings& s = settings();
  EXPECT_EQ(s.TechSecret, "s3cret");
  EXPECT_EQ(s.sfUser, "ops");
  EXPECT_EQ(s.sfAPIVersion, "51.0");
  EXPECT_EQ(s.appName, "seatrelay");
  EXPECT_EQ(s.sfObjectName, "Licence_Microsoft_365__c");
  EXPECT_EQ(s.httpTimeout, std::chrono::seconds(120));
  EXPECT_EQ(s.teamsWebhookKind, "auto");
  EXPECT_EQ(platform::console().level(), LogLevel::Debug);
}

TEST_F(StartupTest, RejectsTheFirstBadCredentialInStepOrder) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string errorLine;
  };
  const Case cases[] = {
      {"empty secret", {{"TECHDATA_API_SECRET", ""}}, "[ERRO]  : bad TECHDATA_API_SECRET"},
      {"secret placeholder",
       {{"TECHDATA_API_SECRET", "unset-supplier-apikey00"}},
       "[ERRO] unset-supplier-apikey00 : bad TECHDATA_API_SECRET"},
      {"soin placeholder",
       {{"TECHDATA_API_SOIN", "bfkyfyn-rguqlkhj-qwpz"}},
       "[ERRO] bfkyfyn-rguqlkhj-qwpz : bad TECHDATA_API_SOIN"},
      {"index user before salesforce user",
       {{"ELASTICSEARCH_TECHDATA_USER", ""}, {"SALESFORCE_USER", ""}},
       "[ERRO] : bad ELASTICSEARCH_TECHDATA_USER"},
      {"index password placeholder",
       {{"ELASTICSEARCH_TECHDATA_PASSWORD", "unset-credential"}},
       "[ERRO] unset-credential: bad ELASTICSEARCH_TECHDATA_PASSWORD"},
      {"client id placeholder",
       {{"SALESFORCE_CLIENT_ID", "tfqkysg-rudkys_yo"}},
       "[ERRO] tfqkysg-rudkys_yo: bad SALESFORCE_CLIENT_ID"},
      {"salesforce user placeholder",
       {{"SALESFORCE_USER", "undrtss-ocaidcdr"}},
       "[ERRO] undrtss-ocaidcdr: bad SALESFORCE_USER"},
      {"password shows the user",
       {{"SALESFORCE_PWD", "unset-credential"}},
       "[ERRO] ops: bad SALESFORCE_PWD"},
      {"security token unset",
       {{"SALESFORCE_SECURITY_TOKEN", ""}},
       "[ERRO] : bad SALESFORCE_SECURITY_TOKEN"},
      {"timeout not whole",
       {{"HTTP_TIMEOUT", "1.5"}},
       "[ERRO] HTTP_TIMEOUT='1.5' : bad HTTP_TIMEOUT, expected whole seconds from 0 (no limit) "
       "to 86400"},
      {"timeout negative",
       {{"HTTP_TIMEOUT", "-3"}},
       "[ERRO] HTTP_TIMEOUT='-3' : bad HTTP_TIMEOUT, expected whole seconds from 0 (no limit) "
       "to 86400"},
      // libcurl takes a limit in milliseconds in a long: 2147484 s would wrap and fail every
      // request; nobody means more than a day.
      {"timeout above a day",
       {{"HTTP_TIMEOUT", "86401"}},
       "[ERRO] HTTP_TIMEOUT='86401' : bad HTTP_TIMEOUT, expected whole seconds from 0 (no limit) "
       "to 86400"},
      {"unknown webhook kind",
       {{"TEAMS_WEBHOOK_KIND", "Workflow"}},
       "[ERRO] TEAMS_WEBHOOK_KIND='Workflow' : bad TEAMS_WEBHOOK_KIND, expected auto, connector "
       "or workflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : kGoodCredentials) set(name.c_str(), value.c_str());
    unsetenv("HTTP_TIMEOUT");
    unsetenv("TEAMS_WEBHOOK_KIND");
    for (const auto& [name, value] : c.env) set(name.c_str(), value.c_str());
    if (c.env.begin()->first == "SALESFORCE_SECURITY_TOKEN") unsetenv("SALESFORCE_SECURITY_TOKEN");
    mutableSettings() = Settings{};
    EXPECT_TRUE(runInit());
    EXPECT_EQ(lines_, (std::vector<std::string>{"[INFO] No .env file to load", c.errorLine,
                                                kHelpLine, ""}));
  }
}

TEST_F(StartupTest, LogLevelDecidesWhatTheStopShows) {
  struct Case {
    const char* level;
    std::vector<std::string> lines;
    std::vector<std::string> errLines;
  };
  const std::string unknown =
      "' is not a level name (debug, info, warn, error, fatal, disable): the console log is off";
  const Case cases[] = {
      {"fatal", {"[INFO] No .env file to load", kHelpLine, ""}, {}},
      // An unknown name turns the console off; standard error says why nothing follows.
      {"verbose", {"[INFO] No .env file to load"}, {"LOG_LEVEL='verbose" + unknown}},
      {"info ", {"[INFO] No .env file to load"}, {"LOG_LEVEL='info " + unknown}},
      {"DISABLED", {"[INFO] No .env file to load"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    set("LOG_LEVEL", c.level);
    set("TECHDATA_API_SOIN", "");
    platform::console().setLevel(LogLevel::Info);
    EXPECT_TRUE(runInit());
    EXPECT_EQ(lines_, c.lines);
    EXPECT_EQ(errLines_, c.errLines);
  }
}

TEST_F(StartupTest, ReadsAddressesAndExtraSettings) {
  set("LOG_LEVEL", "WARNING");
  set("TECHDATA_API_URL", "https://partner.test");
  set("ELASTICSEARCH_URL", "https://index.test:9200");
  set("SALESFORCE_URL", "");
  set("SALESFORCE_API_VERSION", "58.0");
  set("TEAMS_URL", "https://hooks.test/abc");
  set("TECHDATA_LOGIN_URL", "http://127.0.0.1:9/as/token.oauth2");
  set("HTTP_TIMEOUT", "86400");
  set("TEAMS_WEBHOOK_KIND", "workflow");
  set("LOCK_FILE", "/run/seatrelay/run.lock");
  EXPECT_FALSE(runInit());
  const Settings& s = settings();
  const Settings defaults;
  EXPECT_EQ(s.TechdataURL, "https://partner.test");
  EXPECT_EQ(s.esURL, "https://index.test:9200");
  EXPECT_EQ(s.sfURL, defaults.sfURL);
  EXPECT_EQ(s.sfAPIVersion, "58.0");
  EXPECT_EQ(s.teamsURL, "https://hooks.test/abc");
  EXPECT_EQ(s.TechdataLoginURL, "http://127.0.0.1:9/as/token.oauth2");
  EXPECT_EQ(s.httpTimeout, std::chrono::seconds(86400));
  EXPECT_EQ(s.teamsWebhookKind, "workflow");
  EXPECT_EQ(s.lockFile, "/run/seatrelay/run.lock");
  EXPECT_EQ(platform::console().level(), LogLevel::Warn);
}

TEST_F(StartupTest, DotEnvFillsWhatTheEnvironmentLacks) {
  unsetenv("SALESFORCE_SECURITY_TOKEN");
  set("TEAMS_URL", "");
  dir_.write(".env",
             "# settings\n"
             "export SALESFORCE_SECURITY_TOKEN = 'tok#en' # comment\n"
             "SALESFORCE_USER=from-file\n"
             "TEAMS_URL=https://hooks.test/from-file\n"
             "LOG_LEVEL: error\n");
  EXPECT_FALSE(runInit());
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(settings().sfSecurityToken, "tok#en");
  EXPECT_EQ(settings().sfUser, "ops");                  // the environment wins
  EXPECT_EQ(settings().teamsURL, Settings{}.teamsURL);  // present but empty: initial value
  EXPECT_EQ(platform::console().level(), LogLevel::Error);
}

// A .env that is there but does not load is ignored whole, as a missing one is; one warning
// names the file, the line and what is wrong with it, never what the line holds.
TEST_F(StartupTest, InvalidDotEnvIsIgnoredWholeAndTheLineIsNamed) {
  unsetenv("SALESFORCE_SECURITY_TOKEN");
  struct Case {
    const char* name;
    std::string content;
    std::string warning;
  };
  const Case cases[] = {
      {"a line without a separator", "SALESFORCE_SECURITY_TOKEN=tok\n# note\n\nsecret-ish\n",
       "[WARN] .env is ignored whole: line 4 has no = or : between a name and its value (see the "
       ".env rules in README.md)"},
      {"a line too long", "A=1\nB=" + std::string(70000, 'x') + "\n",
       "[WARN] .env is ignored whole: line 2 is longer than 64 KiB (see the .env rules in "
       "README.md)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write(".env", c.content);
    EXPECT_TRUE(runInit());
    ASSERT_GE(lines_.size(), 3u);
    EXPECT_EQ(lines_[0], c.warning);
    EXPECT_EQ(lines_[1], "[INFO] No .env file to load");
    EXPECT_EQ(lines_[2], "[ERRO] : bad SALESFORCE_SECURITY_TOKEN");
    EXPECT_EQ(lines_[0].find("secret-ish"), std::string::npos);
  }
}

TEST_F(StartupTest, AnUnreadableDotEnvIsIgnoredWithTheSystemsReason) {
  ASSERT_EQ(::mkdir((dir_.path() + "/.env").c_str(), 0755), 0);
  EXPECT_FALSE(runInit());
  EXPECT_EQ(lines_,
            (std::vector<std::string>{"[WARN] .env cannot be read (Is a directory): it is ignored",
                                      "[INFO] No .env file to load"}));
}

// Each way of signing in checks the credentials it uses, and only those; an API key replaces
// the index user and password.
TEST_F(StartupTest, EachSignInChecksItsOwnCredentials) {
  const std::string notAKey = dir_.write("not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n");
  const std::string keyError = "bad SALESFORCE_PRIVATE_KEY_FILE, ";
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string errorLine;  // empty: start-up goes through
  };
  const Case cases[] = {
      {"unknown mode",
       {{"SALESFORCE_AUTH", "oauth"}},
       "[ERRO] SALESFORCE_AUTH='oauth' : bad SALESFORCE_AUTH, expected soap, client_credentials "
       "or jwt"},
      {"client credentials without a secret",
       {{"SALESFORCE_AUTH", "client_credentials"}},
       "[ERRO] : bad SALESFORCE_CLIENT_SECRET"},
      {"client credentials with the placeholder secret",
       {{"SALESFORCE_AUTH", "client_credentials"},
        {"SALESFORCE_CLIENT_SECRET", "unset-sf-client-secret"}},
       "[ERRO] unset-sf-client-secret: bad SALESFORCE_CLIENT_SECRET"},
      {"client credentials need no user, password or token",
       {{"SALESFORCE_AUTH", "client_credentials"},
        {"SALESFORCE_URL", "https://acme.my.salesforce.com"},
        {"SALESFORCE_CLIENT_SECRET", "cs"},
        {"SALESFORCE_USER", ""},
        {"SALESFORCE_PWD", ""},
        {"SALESFORCE_SECURITY_TOKEN", ""}},
       ""},
      {"client credentials still need the client id",
       {{"SALESFORCE_AUTH", "client_credentials"},
        {"SALESFORCE_CLIENT_SECRET", "cs"},
        {"SALESFORCE_CLIENT_ID", ""}},
       "[ERRO] : bad SALESFORCE_CLIENT_ID"},
      {"jwt needs the user",
       {{"SALESFORCE_AUTH", "jwt"}, {"SALESFORCE_USER", ""}},
       "[ERRO] : bad SALESFORCE_USER"},
      {"jwt without a key file",
       {{"SALESFORCE_AUTH", "jwt"}, {"SALESFORCE_PWD", ""}},
       "[ERRO] SALESFORCE_PRIVATE_KEY_FILE='' : " + keyError + "the jwt sign-in needs it"},
      {"jwt with a missing key file",
       {{"SALESFORCE_AUTH", "jwt"}, {"SALESFORCE_PRIVATE_KEY_FILE", "/nonexistent/key.pem"}},
       "[ERRO] SALESFORCE_PRIVATE_KEY_FILE='/nonexistent/key.pem' : " + keyError +
           "the file cannot be read: No such file or directory"},
      {"jwt with a file that holds no key",
       {{"SALESFORCE_AUTH", "jwt"}, {"SALESFORCE_PRIVATE_KEY_FILE", notAKey}},
       "[ERRO] SALESFORCE_PRIVATE_KEY_FILE='" + notAKey + "' : " + keyError +
           "the file holds no private key that loads (PEM, not encrypted)"},
      {"an API key replaces the index user and password",
       {{"ELASTICSEARCH_API_KEY", "VnVhQ2ZHY0JDZGJrUW0tZTVhT3g6dWkybHAyYXhUTm1zeWFrdzl0dk5udw=="},
        {"ELASTICSEARCH_TECHDATA_USER", ""},
        {"ELASTICSEARCH_TECHDATA_PASSWORD", ""}},
       ""},
      {"too many retries",
       {{"HTTP_RETRIES", "11"}},
       "[ERRO] HTTP_RETRIES='11' : bad HTTP_RETRIES, expected a whole number from 0 to 10"},
      {"retries not a number",
       {{"HTTP_RETRIES", "two"}},
       "[ERRO] HTTP_RETRIES='two' : bad HTTP_RETRIES, expected a whole number from 0 to 10"},
      {"no request in flight",
       {{"HTTP_CONCURRENCY", "0"}},
       "[ERRO] HTTP_CONCURRENCY='0' : bad HTTP_CONCURRENCY, expected a whole number from 1 to 16"},
      {"more requests in flight than a service is asked to carry",
       {{"HTTP_CONCURRENCY", "17"}},
       "[ERRO] HTTP_CONCURRENCY='17' : bad HTTP_CONCURRENCY, expected a whole number from 1 to "
       "16"},
      {"eight requests in flight", {{"HTTP_CONCURRENCY", "8"}}, ""},
      {"unknown log format",
       {{"LOG_FORMAT", "xml"}},
       "[ERRO] LOG_FORMAT='xml' : bad LOG_FORMAT, expected text or json"},
      {"failure notice not 0 or 1",
       {{"TEAMS_NOTIFY_FAILURE", "yes"}},
       "[ERRO] TEAMS_NOTIFY_FAILURE='yes' : bad TEAMS_NOTIFY_FAILURE, expected 0 or 1"},
      {"prune not 0 or 1",
       {{"INDEX_PRUNE", "true"}},
       "[ERRO] INDEX_PRUNE='true' : bad INDEX_PRUNE, expected 0 or 1"},
      {"prune guard over 100",
       {{"INDEX_PRUNE", "1"}, {"INDEX_PRUNE_MAX_PERCENT", "101"}},
       "[ERRO] INDEX_PRUNE_MAX_PERCENT='101' : bad INDEX_PRUNE_MAX_PERCENT, expected a whole "
       "number "
       "from 0 to 100"},
      {"prune guard not a number",
       {{"INDEX_PRUNE_MAX_PERCENT", "5%"}},
       "[ERRO] INDEX_PRUNE_MAX_PERCENT='5%' : bad INDEX_PRUNE_MAX_PERCENT, expected a whole number "
       "from 0 to 100"},
      {"every guard from 0 to 100 is taken",
       {{"INDEX_PRUNE", "1"}, {"INDEX_PRUNE_MAX_PERCENT", "0"}, {"CHANGES_FILE", "changes.jsonl"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : kGoodCredentials) set(name.c_str(), value.c_str());
    for (const auto& [name, value] : c.env) set(name.c_str(), value.c_str());
    mutableSettings() = Settings{};
    const bool stopped = runInit();
    if (c.errorLine.empty()) {
      EXPECT_FALSE(stopped);
      EXPECT_EQ(lines_, std::vector<std::string>{"[INFO] No .env file to load"});
    } else {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(lines_, (std::vector<std::string>{"[INFO] No .env file to load", c.errorLine,
                                                  kHelpLine, ""}));
    }
  }
}

// The settings of the real services' rules: the API reserve, the client credentials sign-in's
// address (Salesforce's login servers refuse the flow), and TEAMS_AUTH with its Entra ID app.
TEST_F(StartupTest, ChecksTheSettingsOfTheRealServicesRules) {
  const std::string myDomain =
      "bad SALESFORCE_URL, the client_credentials sign-in needs the "
      "org's My Domain address (https://<domain>.my.salesforce.com): "
      "login.salesforce.com and test.salesforce.com refuse this flow";
  const std::string entraApp =
      ", TEAMS_AUTH=entra needs the Entra ID app's tenant, client id "
      "and client secret";
  const std::map<std::string, std::string> clientCredentials = {
      {"SALESFORCE_AUTH", "client_credentials"}, {"SALESFORCE_CLIENT_SECRET", "cs"}};
  const std::map<std::string, std::string> entra = {{"TEAMS_AUTH", "entra"},
                                                    {"TEAMS_TENANT_ID", "contoso"},
                                                    {"TEAMS_CLIENT_ID", "app"},
                                                    {"TEAMS_CLIENT_SECRET", "s"}};
  const auto with = [](std::map<std::string, std::string> env,
                       const std::map<std::string, std::string>& more) {
    for (const auto& [name, value] : more) env[name] = value;
    return env;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string errorLine;  // empty: start-up goes through
  };
  const Case cases[] = {
      {"a reserve", {{"SALESFORCE_API_RESERVE", "10"}}, ""},
      {"a reserve above 100",
       {{"SALESFORCE_API_RESERVE", "101"}},
       "[ERRO] SALESFORCE_API_RESERVE='101' : bad SALESFORCE_API_RESERVE, expected a whole "
       "percentage from 0 (no check) to 100"},
      {"a reserve with a percent sign",
       {{"SALESFORCE_API_RESERVE", "10%"}},
       "[ERRO] SALESFORCE_API_RESERVE='10%' : bad SALESFORCE_API_RESERVE, expected a whole "
       "percentage from 0 (no check) to 100"},
      {"client credentials at the default login server", clientCredentials,
       "[ERRO] SALESFORCE_URL='https://login.salesforce.com' : " + myDomain},
      {"client credentials at the sandbox login server",
       with(clientCredentials, {{"SALESFORCE_URL", "https://test.salesforce.com/"}}),
       "[ERRO] SALESFORCE_URL='https://test.salesforce.com/' : " + myDomain},
      {"client credentials at My Domain",
       with(clientCredentials, {{"SALESFORCE_URL", "https://acme--uat.sandbox.my.salesforce.com"}}),
       ""},
      {"the login server is fine for SOAP",
       {{"SALESFORCE_URL", "https://test.salesforce.com"}},
       ""},
      {"an unknown Teams sign-in",
       {{"TEAMS_AUTH", "oauth"}},
       "[ERRO] TEAMS_AUTH='oauth' : bad TEAMS_AUTH, expected none or entra"},
      {"entra", entra, ""},
      {"entra without a tenant", with(entra, {{"TEAMS_TENANT_ID", ""}}),
       "[ERRO] TEAMS_TENANT_ID='' : bad TEAMS_TENANT_ID" + entraApp},
      {"entra without a secret", with(entra, {{"TEAMS_CLIENT_SECRET", ""}}),
       "[ERRO] TEAMS_CLIENT_SECRET='' : bad TEAMS_CLIENT_SECRET" + entraApp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : kGoodCredentials) set(name.c_str(), value.c_str());
    for (const auto& [name, value] : c.env) set(name.c_str(), value.c_str());
    mutableSettings() = Settings{};
    const bool stopped = runInit();
    if (c.errorLine.empty()) {
      EXPECT_FALSE(stopped);
      EXPECT_EQ(lines_, std::vector<std::string>{"[INFO] No .env file to load"});
    } else {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(lines_, (std::vector<std::string>{"[INFO] No .env file to load", c.errorLine,
                                                  kHelpLine, ""}));
    }
  }
  for (const char* name : kVariables) unsetenv(name);
  for (const auto& [name, value] : kGoodCredentials) set(name.c_str(), value.c_str());
  for (const auto& [name, value] : entra) set(name.c_str(), value.c_str());
  set("SALESFORCE_API_RESERVE", "25");
  set("TEAMS_LOGIN_URL", "https://login.microsoftonline.us/contoso/oauth2/v2.0/token");
  mutableSettings() = Settings{};
  ASSERT_FALSE(runInit());
  EXPECT_EQ(settings().sfApiReserve, 25);
  EXPECT_EQ(settings().teamsAuth, "entra");
  EXPECT_EQ(settings().teamsTenantID, "contoso");
  EXPECT_EQ(settings().teamsAudience, "https://service.flow.microsoft.com/");
  EXPECT_EQ(settings().teamsLoginURL, "https://login.microsoftonline.us/contoso/oauth2/v2.0/token");
}

// Every address, and the limits of a run, are checked with the other settings: a line break in
// TEAMS_URL would otherwise stop the run only when the summary is posted, after every write.
// A refusal shows the address on one line and without its password.
TEST_F(StartupTest, ChecksEveryAddressAndTheLimitsBeforeAnyRequest) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string errorLine;  // empty: start-up goes through
  };
  const Case cases[] = {
      {"the usual addresses", {{"TEAMS_URL", "https://hooks.test/x"}}, ""},
      {"the summary switched off", {{"TEAMS_URL", "off"}}, ""},
      {"a line break in the webhook's address",
       {{"TEAMS_URL", "https://hooks.test/x\nInjected: 1"}},
       "[ERRO] TEAMS_URL='https://hooks.test/x\\nInjected: 1' : bad TEAMS_URL, it holds a line "
       "break"},
      {"a blank in an address with a password",
       {{"ELASTICSEARCH_URL", "https://indexer:hunter2@index .test"}},
       "[ERRO] ELASTICSEARCH_URL='https://indexer:***@index .test' : bad ELASTICSEARCH_URL, it "
       "holds a blank"},
      {"a terminal escape",
       {{"TECHDATA_LOGIN_URL", "https://sso.test/\x1b[2J"}},
       "[ERRO] TECHDATA_LOGIN_URL='https://sso.test/\\x1b[2J' : bad TECHDATA_LOGIN_URL, it holds "
       "a control character"},
      {"another scheme",
       {{"TECHDATA_API_URL", "ftp://partner.test"}},
       "[ERRO] TECHDATA_API_URL='ftp://partner.test' : bad TECHDATA_API_URL, it does not start "
       "with http:// or https://"},
      {"no host",
       {{"SALESFORCE_URL", "https://"}},
       "[ERRO] SALESFORCE_URL='https://' : bad SALESFORCE_URL, it names no host"},
      {"an Entra ID endpoint without a scheme",
       {{"TEAMS_LOGIN_URL", "login.microsoftonline.com/x"}},
       "[ERRO] TEAMS_LOGIN_URL='login.microsoftonline.com/x' : bad TEAMS_LOGIN_URL, it does not "
       "start with http:// or https://"},
      {"the longest limits",
       {{"RUN_TIMEOUT", "604800"}, {"MAX_PAGES", "10000000"}, {"MAX_ANSWER_MB", "4096"}},
       ""},
      {"a run timeout over a week",
       {{"RUN_TIMEOUT", "604801"}},
       "[ERRO] RUN_TIMEOUT='604801' : bad RUN_TIMEOUT, expected whole seconds from 0 (no limit) "
       "to 604800 (a week)"},
      {"no page at all",
       {{"MAX_PAGES", "0"}},
       "[ERRO] MAX_PAGES='0' : bad MAX_PAGES, expected a whole number of pages from 1 to "
       "10000000"},
      {"an answer limit in another unit",
       {{"MAX_ANSWER_MB", "64MB"}},
       "[ERRO] MAX_ANSWER_MB='64MB' : bad MAX_ANSWER_MB, expected a whole number of MB from 1 to "
       "4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : kGoodCredentials) set(name.c_str(), value.c_str());
    for (const auto& [name, value] : c.env) set(name.c_str(), value.c_str());
    mutableSettings() = Settings{};
    const bool stopped = runInit();
    if (c.errorLine.empty()) {
      EXPECT_FALSE(stopped);
      EXPECT_EQ(lines_, std::vector<std::string>{"[INFO] No .env file to load"});
    } else {
      EXPECT_TRUE(stopped);
      EXPECT_EQ(lines_, (std::vector<std::string>{"[INFO] No .env file to load", c.errorLine,
                                                  kHelpLine, ""}));
    }
  }
  EXPECT_EQ(settings().runTimeout, std::chrono::seconds(0)) << "the last case is refused";
  for (const auto& [name, value] : cases[8].env) set(name.c_str(), value.c_str());
  mutableSettings() = Settings{};
  ASSERT_FALSE(runInit());
  EXPECT_EQ(settings().runTimeout, std::chrono::seconds(604800));
  EXPECT_EQ(settings().maxPages, 10'000'000);
  EXPECT_EQ(settings().maxAnswerMB, 4096);
}

// A file of secrets that other users may read: one warning line naming it and the fix, and the
// run goes on.
TEST_F(StartupTest, WarnsOfSecretFilesOtherUsersMayRead) {
  using std::filesystem::perms;
  const auto privateMode = perms::owner_read | perms::owner_write;
  const auto warning = [](const std::string& path, const char* mode) {
    return "[WARN] '" + path + "' holds secrets and other users may read it (mode " + mode +
           "): chmod 600 '" + path + "'";
  };
  dir_.write(".env", "A_NAME_FROM_DOTENV=1\n",
             privateMode | perms::group_read | perms::others_read);
  EXPECT_FALSE(runInit());
  EXPECT_EQ(lines_, std::vector<std::string>{warning(".env", "0644")});

  dir_.write(".env", "A_NAME_FROM_DOTENV=1\n", privateMode);
  EXPECT_FALSE(runInit());
  EXPECT_TRUE(lines_.empty());

  const std::string named =
      dir_.write("prod.env", "A_NAME_FROM_DOTENV=1\n", privateMode | perms::group_read);
  EXPECT_FALSE(runInit(named));
  EXPECT_EQ(lines_, std::vector<std::string>{warning(named, "0640")});

  auto keys = sandbox::makeRsaKeyPair();
  ASSERT_TRUE(keys.ok()) << keys.error();
  const std::string key =
      dir_.write("seatrelay.key", keys->privateKeyPem, privateMode | perms::others_write);
  set("SALESFORCE_AUTH", "jwt");
  set("SALESFORCE_PRIVATE_KEY_FILE", key.c_str());
  EXPECT_FALSE(runInit(named));
  EXPECT_EQ(lines_, (std::vector<std::string>{warning(named, "0640"), warning(key, "0602")}));
}

// --check's start-up: nothing stops, every problem is listed in step order, and the console
// keeps its level.
TEST_F(StartupTest, CheckCollectsEveryProblemInsteadOfStopping) {
  set("TECHDATA_API_SECRET", "");
  set("SALESFORCE_USER", "undrtss-ocaidcdr");
  set("HTTP_TIMEOUT", "forever");
  set("LOG_LEVEL", "loud");
  std::vector<std::string> problems;
  ::testing::internal::CaptureStdout();
  EXPECT_NO_THROW(init(std::nullopt, &problems));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "LOG_LEVEL='loud' is not a level name (debug, info, warn, error, fatal, "
                          "disable)",
                          "TECHDATA_API_SECRET is empty",
                          "SALESFORCE_USER is still the env.example placeholder",
                          "HTTP_TIMEOUT='forever' : bad HTTP_TIMEOUT, expected whole seconds "
                          "from 0 (no limit) to 86400",
                      }));
  EXPECT_EQ(platform::console().level(), LogLevel::Info);
}

TEST_F(StartupTest, ANamedSettingsFileReplacesDotEnvAndMustLoad) {
  unsetenv("SALESFORCE_SECURITY_TOKEN");
  dir_.write(".env", "SALESFORCE_SECURITY_TOKEN=from-dot-env\n");
  const std::string named = dir_.write("prod.env", "SALESFORCE_SECURITY_TOKEN=from-named\n");
  EXPECT_FALSE(runInit(named));
  EXPECT_TRUE(lines_.empty()) << "no 'No .env file to load' line for a named file";
  EXPECT_EQ(settings().sfSecurityToken, "from-named");

  struct Case {
    const char* name;
    std::string path;
    std::string line;
  };
  const std::string invalid = dir_.write("invalid.env", "no separator\n");
  const Case cases[] = {
      {"missing", dir_.path() + "/none.env",
       "[FTAL] --env-file '" + dir_.path() + "/none.env': no such file"},
      {"a directory", dir_.path(),
       "[FTAL] --env-file '" + dir_.path() + "': the file cannot be read: Is a directory"},
      {"invalid", invalid,
       "[FTAL] --env-file '" + invalid +
           "': not a valid settings file: line 1 has no = or : between a name and its value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mutableSettings() = Settings{};
    EXPECT_TRUE(runInit(c.path));
    EXPECT_EQ(lines_, std::vector<std::string>{c.line});
  }
}

// The program itself, with nothing configured: the three lines and exit status 1.
TEST(StartupProgram, StopsWithoutConfiguration) {
  testing::TempDir dir;
  const testing::ProcessResult result =
      testing::runProcess({.args = {SEATRELAY_BINARY}, .env = {}, .workingDirectory = dir.path()});
  EXPECT_EQ(result.exitStatus, 1);
  static const std::regex stamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2} )");
  EXPECT_EQ(
      std::regex_replace(result.out, stamp, ""),
      "[INFO] No .env file to load\n[ERRO]  : bad TECHDATA_API_SECRET\n" + kHelpLine + "\n\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace seatrelay::app

// Start-up: reads `.env` and the environment into the settings, sets the log level and
// refuses to run with a credential that is empty or still its env.example placeholder.
#include "app/startup.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.h"
#include "app/limit_settings.h"
#include "app/secret_files.h"
#include "app/service_settings.h"
#include "config/settings.h"
#include "platform/dotenv.h"
#include "platform/log.h"
#include "platform/request_pool.h"
#include "platform/retry_http_client.h"
#include "platform/url_text.h"
#include "salesforce/api/jwt.h"
#include "salesforce/sign_in.h"
#include "searchindex/index_name.h"

namespace seatrelay::app {
namespace {

using config::Settings;
using platform::console;

// Where --check collects the problems that would stop start-up; null for a run, which stops at
// the first one.
std::vector<std::string>* collected = nullptr;

std::string envValue(const char* name) { return settingValue(name); }

// A setting with an initial value: only a non-empty variable replaces it.
void readKeepingDefault(const char* name, std::string& setting) {
  std::string value = envValue(name);
  if (!value.empty()) setting = std::move(value);
}

struct Credential {
  const char* variable;
  std::string Settings::*setting;
  const char* placeholder;
  std::string Settings::*shown;  // the value the error line shows
  const char* errorText;
};

// Reads a credential (always taken, even empty) and stops when it is empty or a placeholder.
void readCredential(Settings& s, const Credential& c) {
  s.*c.setting = envValue(c.variable);
  const std::string& value = s.*c.setting;
  if (!value.empty() && value != c.placeholder) return;
  if (collected != nullptr) {
    collected->push_back(std::string(c.variable) +
                         (value.empty() ? " is empty" : " is still the env.example placeholder"));
    return;
  }
  config::stopOnConfigurationError(s.appName, s.*c.shown + c.errorText);
}

// Stops start-up for a malformed setting; under --check, notes it and returns.
void rejectSetting(const char* variable, const std::string& value, std::string_view expected) {
  const std::string line = platform::formatMessage("%v='%v' : %v", variable, value, expected);
  if (collected != nullptr) {
    collected->push_back(line);
    return;
  }
  config::stopOnConfigurationError(config::settings().appName, line);
}

// Takes a credential that the chosen way of signing in does not use: read, never checked.
void readUnchecked(const char* name, std::string& setting) { setting = envValue(name); }

// With an API key the index user and password are not needed.
void readIndexCredentials(Settings& s) {
  s.esApiKey = envValue("ELASTICSEARCH_API_KEY");
  if (!s.esApiKey.empty()) {
    readUnchecked("ELASTICSEARCH_TECHDATA_USER", s.esUser);
    readUnchecked("ELASTICSEARCH_TECHDATA_PASSWORD", s.esPassword);
    return;
  }
  readCredential(s, {"ELASTICSEARCH_TECHDATA_USER", &Settings::esUser, "undrtss-ocaidcdr",
                     &Settings::esUser, ": bad ELASTICSEARCH_TECHDATA_USER"});
  readCredential(s, {"ELASTICSEARCH_TECHDATA_PASSWORD", &Settings::esPassword, "unset-credential",
                     &Settings::esPassword, ": bad ELASTICSEARCH_TECHDATA_PASSWORD"});
}

// The JWT sign-in's key: the file must be readable and hold a private key that loads.
void readPrivateKey(Settings& s) {
  constexpr const char* kVariable = "SALESFORCE_PRIVATE_KEY_FILE";
  s.sfPrivateKeyFile = envValue(kVariable);
  if (s.sfPrivateKeyFile.empty()) {
    rejectSetting(kVariable, "", "bad SALESFORCE_PRIVATE_KEY_FILE, the jwt sign-in needs it");
    return;
  }
  std::ifstream file(s.sfPrivateKeyFile, std::ios::binary);
  std::stringstream text;
  if (file) text << file.rdbuf();
  if (!file || file.bad()) {
    rejectSetting(kVariable, s.sfPrivateKeyFile,
                  std::string("bad SALESFORCE_PRIVATE_KEY_FILE, the file cannot be read: ") +
                      std::strerror(errno));
    return;
  }
  warnIfOpenToOthers(s.sfPrivateKeyFile);
  if (auto key = salesforce::api::PrivateKey::fromPem(text.str()); !key) {
    rejectSetting(kVariable, s.sfPrivateKeyFile,
                  "bad SALESFORCE_PRIVATE_KEY_FILE, the file holds " + key.error());
    return;
  }
  s.sfPrivateKeyPem = text.str();
}

// The credentials the chosen sign-in needs, checked in step order; the others are read as
// they are.
void readSalesforceCredentials(Settings& s) {
  readKeepingDefault("SALESFORCE_AUTH", s.sfAuth);
  const std::optional<salesforce::SignInMode> mode = salesforce::signInModeFromName(s.sfAuth);
  if (!mode) {
    rejectSetting("SALESFORCE_AUTH", s.sfAuth,
                  "bad SALESFORCE_AUTH, expected soap, client_credentials or jwt");
    return;
  }
  readKeepingDefault("SALESFORCE_JWT_AUDIENCE", s.sfJwtAudience);
  readCredential(s, {"SALESFORCE_CLIENT_ID", &Settings::sfClientID, "tfqkysg-rudkys_yo",
                     &Settings::sfClientID, ": bad SALESFORCE_CLIENT_ID"});
  const Credential user{"SALESFORCE_USER", &Settings::sfUser, "undrtss-ocaidcdr", &Settings::sfUser,
                        ": bad SALESFORCE_USER"};
  switch (*mode) {
    case salesforce::SignInMode::Soap:
      readCredential(s, user);
      readCredential(s, {"SALESFORCE_PWD", &Settings::sfPassword, "unset-credential",
                         &Settings::sfUser, ": bad SALESFORCE_PWD"});
      readCredential(
          s, {"SALESFORCE_SECURITY_TOKEN", &Settings::sfSecurityToken, "unset-sf-verify-code00",
              &Settings::sfSecurityToken, ": bad SALESFORCE_SECURITY_TOKEN"});
      return;
    case salesforce::SignInMode::ClientCredentials:
      readUnchecked("SALESFORCE_USER", s.sfUser);
      readUnchecked("SALESFORCE_PWD", s.sfPassword);
      readUnchecked("SALESFORCE_SECURITY_TOKEN", s.sfSecurityToken);
      readCredential(
          s, {"SALESFORCE_CLIENT_SECRET", &Settings::sfClientSecret, "unset-sf-client-secret",
              &Settings::sfClientSecret, ": bad SALESFORCE_CLIENT_SECRET"});
      return;
    case salesforce::SignInMode::Jwt:
      readCredential(s, user);
      readUnchecked("SALESFORCE_PWD", s.sfPassword);
      readUnchecked("SALESFORCE_SECURITY_TOKEN", s.sfSecurityToken);
      readPrivateKey(s);
      return;
  }
}

void readHttpTimeout(Settings& s) {
  const std::string timeout = envValue("HTTP_TIMEOUT");
  if (!timeout.empty()) {
    long long seconds = 0;
    auto [end, ec] = std::from_chars(timeout.data(), timeout.data() + timeout.size(), seconds);
    if (ec != std::errc() || end != timeout.data() + timeout.size() || seconds < 0 ||
        seconds > config::kMaxHttpTimeout.count()) {
      rejectSetting("HTTP_TIMEOUT", timeout,
                    "bad HTTP_TIMEOUT, expected whole seconds from 0 (no limit) to 86400");
    } else {
      s.httpTimeout = std::chrono::seconds(seconds);
    }
  }
}

void readTeamsWebhookKind(Settings& s) {
  const std::string kind = envValue("TEAMS_WEBHOOK_KIND");
  if (!kind.empty()) {
    if (kind != "auto" && kind != "connector" && kind != "workflow") {
      rejectSetting("TEAMS_WEBHOOK_KIND", kind,
                    "bad TEAMS_WEBHOOK_KIND, expected auto, connector or workflow");
    } else {
      s.teamsWebhookKind = kind;
    }
  }
}

void readTeamsNotifyFailure(Settings& s) {
  const std::string notify = envValue("TEAMS_NOTIFY_FAILURE");
  if (!notify.empty()) {
    if (notify != "0" && notify != "1") {
      rejectSetting("TEAMS_NOTIFY_FAILURE", notify, "bad TEAMS_NOTIFY_FAILURE, expected 0 or 1");
    } else {
      s.teamsNotifyFailure = notify == "1";
    }
  }
}

void readExtraSettings(Settings& s) {
  readKeepingDefault("TECHDATA_LOGIN_URL", s.TechdataLoginURL);
  readHttpTimeout(s);
  readTeamsWebhookKind(s);

  readKeepingDefault("LOCK_FILE", s.lockFile);

  const std::string mode = envValue("SYNC_MODE");
  if (!mode.empty()) {
    if (mode != "single" && mode != "bulk") {
      rejectSetting("SYNC_MODE", mode, "bad SYNC_MODE, expected single or bulk");
    } else {
      s.syncMode = mode;
    }
  }

  const std::string retries = envValue("HTTP_RETRIES");
  if (!retries.empty()) {
    int count = 0;
    auto [end, ec] = std::from_chars(retries.data(), retries.data() + retries.size(), count);
    if (ec != std::errc() || end != retries.data() + retries.size() || count < 0 ||
        count > platform::kMaxRetries) {
      rejectSetting("HTTP_RETRIES", retries,
                    "bad HTTP_RETRIES, expected a whole number from 0 to 10");
    } else {
      s.httpRetries = count;
    }
  }

  const std::string concurrency = envValue("HTTP_CONCURRENCY");
  if (!concurrency.empty()) {
    int count = 0;
    auto [end, ec] =
        std::from_chars(concurrency.data(), concurrency.data() + concurrency.size(), count);
    if (ec != std::errc() || end != concurrency.data() + concurrency.size() || count < 1 ||
        count > platform::kMaxConcurrency) {
      rejectSetting("HTTP_CONCURRENCY", concurrency,
                    "bad HTTP_CONCURRENCY, expected a whole number from 1 to 16");
    } else {
      s.httpConcurrency = count;
    }
  }

  readKeepingDefault("ELASTICSEARCH_INDEX", s.esIndex);
  if (auto problem = searchindex::indexNameProblem(s.esIndex)) {
    rejectSetting("ELASTICSEARCH_INDEX", s.esIndex,
                  "bad ELASTICSEARCH_INDEX, an index name " + *problem);
  }

  readKeepingDefault("CHANGES_FILE", s.changesFile);
  const std::string prune = envValue("INDEX_PRUNE");
  if (!prune.empty()) {
    if (prune != "0" && prune != "1") {
      rejectSetting("INDEX_PRUNE", prune, "bad INDEX_PRUNE, expected 0 or 1");
    } else {
      s.indexPrune = prune == "1";
    }
  }
  const std::string percent = envValue("INDEX_PRUNE_MAX_PERCENT");
  if (!percent.empty()) {
    int value = 0;
    auto [end, ec] = std::from_chars(percent.data(), percent.data() + percent.size(), value);
    if (ec != std::errc() || end != percent.data() + percent.size() || value < 0 ||
        value > config::kMaxPrunePercent) {
      rejectSetting("INDEX_PRUNE_MAX_PERCENT", percent,
                    "bad INDEX_PRUNE_MAX_PERCENT, expected a whole number from 0 to 100");
    } else {
      s.indexPruneMaxPercent = value;
    }
  }

  readTeamsNotifyFailure(s);

  const std::string progress = envValue("PROGRESS_SECONDS");
  if (!progress.empty()) {
    long long seconds = 0;
    auto [end, ec] = std::from_chars(progress.data(), progress.data() + progress.size(), seconds);
    if (ec != std::errc() || end != progress.data() + progress.size() || seconds < 0 ||
        seconds > config::kMaxProgressInterval.count()) {
      rejectSetting("PROGRESS_SECONDS", progress,
                    "bad PROGRESS_SECONDS, expected whole seconds from 0 (no progress lines) to "
                    "86400");
    } else {
      s.progressSeconds = std::chrono::seconds(seconds);
    }
  }
}

// Every address a run sends to, checked before the first request: a line break in TEAMS_URL
// would otherwise be found only when the summary is posted, after every write.
void checkAddresses(const Settings& s) {
  const struct {
    const char* variable;
    const std::string& value;
    std::string_view none;  // the value that names no address: nothing is sent there
  } addresses[] = {
      {"TECHDATA_API_URL", s.TechdataURL, ""},      {"TECHDATA_LOGIN_URL", s.TechdataLoginURL, ""},
      {"ELASTICSEARCH_URL", s.esURL, ""},           {"SALESFORCE_URL", s.sfURL, ""},
      {"TEAMS_URL", s.teamsURL, config::kTeamsOff}, {"TEAMS_LOGIN_URL", s.teamsLoginURL, ""}};
  for (const auto& [variable, value, none] : addresses) {
    if (value == none) continue;
    if (const std::optional<std::string> problem = platform::addressProblem(value)) {
      rejectSetting(variable, platform::urlForMessage(value),
                    std::string("bad ") + variable + ", " + *problem);
    }
  }
}

// Loads the settings file named on the command line: unlike ./.env, it must be there.
void loadNamedEnvFile(const std::string& path) {
  using platform::dotenv::LoadResult;
  std::string reason;
  std::string problem;
  switch (platform::dotenv::loadFile(path, &reason)) {
    case LoadResult::Loaded:
      return;
    case LoadResult::Missing:
      problem = "no such file";
      break;
    case LoadResult::Unreadable:
      problem = "the file cannot be read: " + reason;
      break;
    case LoadResult::Invalid:
      problem = "not a valid settings file: " + reason;
      break;
  }
  const std::string line = platform::formatMessage("--env-file '%v': %v", path, problem);
  if (collected != nullptr) {
    collected->push_back(line);
    return;
  }
  console().fatal(line);
}

// Loads ./.env when it is there. A file that is there but unreadable or invalid is ignored
// whole, like a missing one, and a warning says which line is wrong (never what it holds).
void loadWorkingDirectoryEnvFile() {
  using platform::dotenv::LoadResult;
  std::string reason;
  const LoadResult result = platform::dotenv::loadFile(".env", &reason);
  if (result == LoadResult::Loaded) return;
  if (result == LoadResult::Unreadable) {
    console().warn(platform::formatMessage(".env cannot be read (%v): it is ignored", reason));
  } else if (result == LoadResult::Invalid) {
    console().warn(platform::formatMessage(
        ".env is ignored whole: %v (see the .env rules in README.md)", reason));
  }
  console().info("No .env file to load");
}

}  // namespace

// LOG_FORMAT, read before `.env` (so that a format given to the process applies to the very
// first line) and again after it.
void applyLogFormat(Settings& s, bool reject) {
  readKeepingDefault("LOG_FORMAT", s.logFormat);
  const std::optional<platform::LogFormat> format = platform::parseLogFormat(s.logFormat);
  if (!format) {
    if (reject) rejectSetting("LOG_FORMAT", s.logFormat, "bad LOG_FORMAT, expected text or json");
    return;
  }
  static const std::string runID = platform::newRunID();
  console().setFormat(*format, runID);
  platform::diagnostics().setFormat(*format, runID);
}

void init(const std::optional<std::string>& envFile, std::vector<std::string>* problems) {
  collected = problems;
  struct Done {
    ~Done() { collected = nullptr; }
  } done;
  Settings& s = config::mutableSettings();
  applyLogFormat(s, /*reject=*/false);
  if (envFile) {
    loadNamedEnvFile(*envFile);
  } else {
    loadWorkingDirectoryEnvFile();
  }

  // Read before any check can stop start-up, so that a stop is recorded too.
  readKeepingDefault("RUN_SUMMARY_FILE", s.runSummaryFile);
  readKeepingDefault("LOG_LEVEL", s.logLevel);
  const std::optional<platform::LogLevel> level = platform::parseLogLevel(s.logLevel);
  if (!level && problems != nullptr) {
    problems->push_back("LOG_LEVEL='" + s.logLevel +
                        "' is not a level name (debug, info, warn, error, fatal, disable)");
  } else if (!level) {
    // The console is off from here on, fatal lines included: say so where it is still seen.
    platform::diagnostics().printf(
        "LOG_LEVEL='%v' is not a level name (debug, info, warn, error, fatal, disable): the "
        "console log is off",
        s.logLevel);
  }
  if (problems == nullptr) console().setLevel(level.value_or(platform::LogLevel::Disable));
  applyLogFormat(s, /*reject=*/true);
  warnIfOpenToOthers(envFile.value_or(".env"));

  readKeepingDefault("TECHDATA_API_URL", s.TechdataURL);
  readCredential(s, {"TECHDATA_API_SECRET", &Settings::TechSecret, "unset-supplier-apikey00",
                     &Settings::TechSecret, " : bad TECHDATA_API_SECRET"});
  readCredential(s, {"TECHDATA_API_SOIN", &Settings::TechSOIN, "bfkyfyn-rguqlkhj-qwpz",
                     &Settings::TechSOIN, " : bad TECHDATA_API_SOIN"});
  readKeepingDefault("ELASTICSEARCH_URL", s.esURL);
  readIndexCredentials(s);
  readKeepingDefault("SALESFORCE_URL", s.sfURL);
  readKeepingDefault("SALESFORCE_API_VERSION", s.sfAPIVersion);
  readSalesforceCredentials(s);
  readKeepingDefault("TEAMS_URL", s.teamsURL);

  readExtraSettings(s);
  readServiceSettings(s, rejectSetting);
  readLimitSettings(s, rejectSetting);
  checkAddresses(s);
}

std::optional<Settings> teamsSettingsAfterStop() {
  std::vector<std::string> problems;
  collected = &problems;
  struct Done {
    ~Done() { collected = nullptr; }
  } done;
  Settings s = config::settings();
  readKeepingDefault("TEAMS_URL", s.teamsURL);
  readHttpTimeout(s);
  readTeamsWebhookKind(s);
  readTeamsNotifyFailure(s);
  readTeamsAuth(s, rejectSetting);
  if (!problems.empty()) return std::nullopt;
  return s;
}

}  // namespace seatrelay::app

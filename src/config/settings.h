// The process-wide settings, written once by start-up and read by name afterwards (by the
// program's start-up and actions only: each service's module gets its target instead), and the
// configuration-error stop that start-up and the remote clients share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace seatrelay::config {

// The largest INDEX_PRUNE_MAX_PERCENT.
inline constexpr int kMaxPrunePercent = 100;
// The longest HTTP_TIMEOUT accepted: a day. Larger values overflow libcurl's own limits.
inline constexpr std::chrono::seconds kMaxHttpTimeout{86400};
// The longest PROGRESS_SECONDS accepted: a day.
inline constexpr std::chrono::seconds kMaxProgressInterval{86400};
// The longest RUN_TIMEOUT: a week.
inline constexpr std::chrono::seconds kMaxRunTimeout{7 * 24 * 3600};
// The range of MAX_PAGES, pages of one Tech Data listing.
inline constexpr std::int64_t kMinPages = 1;
inline constexpr std::int64_t kMostPages = 10'000'000;
// The range of MAX_ANSWER_MB, in mebibytes.
inline constexpr std::int64_t kMinAnswerMB = 1;
inline constexpr std::int64_t kMostAnswerMB = 4096;
// The TEAMS_URL that switches the summary off.
inline constexpr std::string_view kTeamsOff = "off";
// The initial TEAMS_URL: an address that names no webhook.
inline constexpr std::string_view kTeamsPlaceholder = "https://teams-webhook.invalid";

struct Settings {
  // From the environment (empty or unset keeps the initial value).
  std::string logLevel = "debug";
  std::string TechdataURL = "https://api.streamone.techdata.com";
  std::string esURL = "https://localhost:9200";
  std::string sfURL = "https://login.salesforce.com";
  std::string sfAPIVersion = "51.0";
  std::string teamsURL{kTeamsPlaceholder};
  std::string TechdataLoginURL = "https://sso.techdata.com/as/token.oauth2";
  std::chrono::seconds httpTimeout{120};    // 0: no limit
  std::string teamsWebhookKind = "auto";    // "auto", "connector" or "workflow"
  std::string lockFile = "seatrelay.lock";  // held for the whole run: one run at a time
  std::string sfAuth = "soap";              // "soap", "client_credentials" or "jwt"
  std::string sfJwtAudience;                // empty: scheme and host of sfURL
  std::string sfPrivateKeyFile;             // jwt: the PEM private key's file
  std::string esApiKey;                     // not empty: ApiKey in place of Basic
  std::string esIndex = "techdata-subs";    // the index of the documents
  int httpRetries = 0;                      // further attempts of repeatable requests
  int httpConcurrency = 1;                  // requests in flight to each service at once
  bool teamsNotifyFailure = false;          // a short post when a run stops
  std::string logFormat = "text";           // "text" or "json"
  std::string runSummaryFile;               // empty: no record of the run is written
  std::string syncMode = "single";          // "single" or "bulk"
  std::string changesFile;                  // empty: the run's changes are not written
  bool indexPrune = false;                  // delete documents whose subscription is gone
  int indexPruneMaxPercent = 5;             // ...unless more than this share of them would go
  int sfApiReserve = 0;                     // percent of the API allocation kept; 0: no check
  std::chrono::seconds progressSeconds{0};  // a progress line at most this often; 0: none
  std::string teamsAuth = "none";           // "none" or "entra": a bearer token with each post
  std::string teamsAudience = "https://service.flow.microsoft.com/";  // the flow service's
  std::string teamsLoginURL;           // empty: Entra ID's token endpoint of the tenant
  std::chrono::seconds runTimeout{0};  // the run stops past it; 0: no limit
  std::int64_t maxPages = 100'000;     // pages of one Tech Data listing
  std::int64_t maxAnswerMB = 64;       // the largest answer body held, in MiB

  // Credentials (always taken from the environment, empty when unset).
  std::string TechSecret;
  std::string TechSOIN;
  std::string esUser;
  std::string esPassword;
  std::string sfClientID;
  std::string sfUser;
  std::string sfPassword;
  std::string sfSecurityToken;
  std::string sfClientSecret;   // client_credentials
  std::string sfPrivateKeyPem;  // jwt: the key file's text, read and checked at start-up
  std::string teamsTenantID;    // entra: the tenant, the app's client id and secret
  std::string teamsClientID;
  std::string teamsClientSecret;

  // Fixed values.
  std::string appName = "seatrelay";
  std::string sfObjectName = "Licence_Microsoft_365__c";
};

// The settings of this process. Start-up fills them; everyone else only reads.
const Settings& settings();
Settings& mutableSettings();

// The configuration-error stop: one fatal line, led by the application's name, pointing at
// `.env` and `env.example`. Its text names no cause, so a non-empty `cause` (what was refused,
// by whom, and which setting to look at) is written first, on an error line of its own, and
// goes with the stop to the run record and the failure notice.
[[noreturn]] void stopOnConfigurationError(std::string_view appName, std::string_view cause = {});

}  // namespace seatrelay::config

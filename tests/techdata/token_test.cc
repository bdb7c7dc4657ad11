// The run's Tech Data token against the sandbox, which refuses a token once its expires_in has
// passed: renewed a minute before its expiry, renewed once after a 401 (the request repeated
// once), kept for the whole run when the answer has no expires_in.
#include "techdata/token.h"

#include <gtest/gtest.h>

#include "app/targets.h"
#include "support/service_test.h"

namespace seatrelay::techdata {
namespace {

using namespace std::chrono_literals;

class TechdataTokenTest : public testing::ServiceTest {
 protected:
  // The program's clock moved `by` from its start.
  void advance(std::chrono::seconds by) {
    clock_.set(platform::Instant{.wall = start_ + by, .steady = std::nullopt});
  }

  std::size_t tokenRequests() const {
    std::size_t count = 0;
    for (const auto& request : requests()) count += request.target == "/as/token.oauth2";
    return count;
  }

  std::vector<std::string> requestLines() const {
    std::vector<std::string> lines;
    for (const auto& request : requests()) lines.push_back(request.method + " " + request.target);
    return lines;
  }

  // One end-customer page with the holder's token; true when the run stopped.
  bool page(TechdataToken& token) {
    return run([&] {
      requestTechdata(http_, clock_, config::settings().TechdataURL, "endCustomer", token,
                      config::settings().TechSOIN, "", 1);
    });
  }

  TechdataToken fetch() {
    TechdataToken token;
    EXPECT_FALSE(run([&] {
      token = TechdataToken::fetch(http_, clock_, app::techdataTargetFrom(config::settings()));
    }));
    return token;
  }

  const std::chrono::system_clock::time_point start_ = clock_.now().wall;
};

TEST_F(TechdataTokenTest, RenewsTheTokenAMinuteBeforeItsExpiry) {
  startSandbox();  // expires_in 3599
  TechdataToken token = fetch();
  advance(3538s);  // 61 s left: kept
  EXPECT_FALSE(page(token));
  EXPECT_EQ(tokenRequests(), 1u);
  advance(3539s);  // 60 s left: renewed before the request
  EXPECT_FALSE(page(token));
  EXPECT_EQ(requestLines(),
            (std::vector<std::string>{"POST /as/token.oauth2", "GET /endCustomer/details/1",
                                      "POST /as/token.oauth2", "GET /endCustomer/details/1"}));
  EXPECT_EQ(output_.out,
            std::vector<std::string>{"[DBUG] Tech Data token renewed: it expires within 60 s"});
  // The new token runs from its own grant.
  advance(3539s + 3538s);
  EXPECT_FALSE(page(token));
  EXPECT_EQ(tokenRequests(), 2u);
}

TEST_F(TechdataTokenTest, ARefusedTokenIsRenewedOnceAndTheRequestSentAgain) {
  startSandbox();
  TechdataToken token = fetch();
  sandbox().techdata().expireTokens();  // the sandbox refuses it from now on (401)
  EXPECT_FALSE(page(token));
  EXPECT_EQ(requestLines(),
            (std::vector<std::string>{"POST /as/token.oauth2", "GET /endCustomer/details/1",
                                      "POST /as/token.oauth2", "GET /endCustomer/details/1"}));
  EXPECT_EQ(output_.out,
            std::vector<std::string>{"[WARN] Tech Data refused the token (status 401) at " +
                                     sandbox().baseURL() +
                                     ": getting a new token and sending the request again"});
}

TEST_F(TechdataTokenTest, ASecondRefusalStopsTheRunAsAnyRefusedPage) {
  startSandbox();
  TechdataToken token = fetch();
  sandbox::Fault refused =
      testing::statusFault("GET", "/endCustomer/details/1", 401,
                           R"({"Result":"Failure","ErrorMessage":"invalid bearer token"})");
  refused.nth = 1;
  refused.times = 2;
  sandbox().faults().add(refused);
  EXPECT_TRUE(page(token));
  EXPECT_EQ(tokenRequests(), 2u);
  const std::string base = sandbox().baseURL();
  EXPECT_EQ(output_.out,
            (std::vector<std::string>{
                "[WARN] Tech Data refused the token (status 401) at " + base +
                    ": getting a new token and sending the request again",
                "[ERRO] Erreur pour la requete GET vers '" + base +
                    "/endCustomer/details/1' code de retour HTTP : 401",
                "",
                "[ERRO] Tech Data refused a page request (GET /endCustomer/details/1 at " + base +
                    ") with status 401: invalid bearer token; check TECHDATA_API_SOIN and the "
                    "machine's clock (the signature carries a time stamp)",
                R"([FTAL] {"Result":"Failure","ErrorMessage":"invalid bearer token"})"}));
}

TEST_F(TechdataTokenTest, WithoutExpiresInTheTokenIsKeptUntilRefused) {
  sandbox::Scenario scenario;
  scenario.techdata.expiresIn = 0;  // the token answer has no expires_in
  startSandbox(scenario);
  TechdataToken token = fetch();
  advance(24h);
  EXPECT_FALSE(page(token));
  EXPECT_EQ(tokenRequests(), 1u);
  sandbox().techdata().expireTokens();
  EXPECT_FALSE(page(token));
  EXPECT_EQ(tokenRequests(), 2u);
}

}  // namespace
}  // namespace seatrelay::techdata

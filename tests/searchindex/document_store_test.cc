// Subscription documents: URL, basic auth, statuses and transport failures, against the
// sandbox.
#include "searchindex/document_store.h"

#include <gtest/gtest.h>

#include <map>

#include "app/targets.h"
#include "support/service_test.h"

namespace seatrelay::searchindex {
namespace {

using sandbox::FaultAction;

TEST(BasicAuth, IsBase64OfUserColonPassword) {
  EXPECT_EQ(basicAuth("Aladdin", "open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(basicAuth("", ""), "Og==");
  EXPECT_EQ(basicAuth("é", "p:w"), "w6k6cDp3");
}

TEST(DocumentURL, KeepsTheKeyAsOneSegment) {
  struct Case {
    const char* key;
    const char* url;
  };
  const Case cases[] = {
      {"12345", "https://es.test/techdata-subs/_doc/12345"},
      {"a/b?c#d%e f", "https://es.test/techdata-subs/_doc/a%2Fb%3Fc%23d%25e%20f"},
      {"", "https://es.test/techdata-subs/_doc/"},
      {".", "https://es.test/techdata-subs/_doc/%2E"},
      {"..", "https://es.test/techdata-subs/_doc/%2E%2E"},
      {"a.b", "https://es.test/techdata-subs/_doc/a.b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(documentURL(IndexTarget{.url = "https://es.test"}, c.key), c.url);
  }
  EXPECT_EQ(documentURL(IndexTarget{.url = "https://es.test/"}, "1"),
            "https://es.test//techdata-subs/_doc/1");
}

class DocumentStoreTest : public testing::ServiceTest {
 protected:
  static techdata::Subscription subscription(const std::string& name) {
    techdata::Subscription s;
    s.Name = name;
    s.VendorName = "Adobe";
    s.Quantity = 3;
    s.UnitPrice = 12.5;
    return s;
  }
};

TEST_F(DocumentStoreTest, WritesEachKeyAsOneDocument) {
  startSandbox();
  for (const char* key : {"SUB-1", "a/b", "what?", "x#y", "100%", "two words", ".", ".."}) {
    SCOPED_TRACE(key);
    const techdata::Subscription s = subscription(std::string("doc ") + key);
    EXPECT_FALSE(run([&] {
      writeSubscriptionDocument(http_, app::indexTargetFrom(config::settings()), key, s);
    }));
    EXPECT_TRUE(output_.out.empty());
    const auto stored = sandbox().documents().get(key);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->source, techdata::toJson(s));
  }
  const auto logged = requests();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0].method, "PUT");
  EXPECT_EQ(header(logged[0], "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(header(logged[0], "Authorization"),
            "Basic " + basicAuth("elastic", "sandbox-password"));
  EXPECT_EQ(logged[1].target, "/techdata-subs/_doc/a%2Fb");
}

TEST_F(DocumentStoreTest, CreatedAndReplacedBothSucceed) {
  startSandbox();
  const techdata::Subscription first = subscription("first");
  const techdata::Subscription second = subscription("second");
  EXPECT_FALSE(run([&] {
    writeSubscriptionDocument(http_, app::indexTargetFrom(config::settings()), "K", first);
    writeSubscriptionDocument(http_, app::indexTargetFrom(config::settings()), "K", second);
  }));
  const auto stored = sandbox().documents().get("K");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->version, 2);
  EXPECT_EQ(stored->source, techdata::toJson(second));
}

TEST_F(DocumentStoreTest, AnyOtherStatusStopsWithTwoErrorLines) {
  startSandbox();
  const std::string url = config::settings().esURL + "/techdata-subs/_doc/K1";
  const std::map<int, std::string> advice = {
      {300, ""},
      {401, "; check ELASTICSEARCH_TECHDATA_USER and ELASTICSEARCH_TECHDATA_PASSWORD"},
      {500, "; the index is overloaded or read-only; HTTP_RETRIES carries a run over short ones"}};
  for (const auto& [status, look] : advice) {
    SCOPED_TRACE(status);
    sandbox().faults().set({testing::statusFault("PUT", "/techdata-subs/_doc/K1", status, "no")});
    EXPECT_TRUE(run([&] {
      writeSubscriptionDocument(http_, app::indexTargetFrom(config::settings()), "K1",
                                subscription("x"));
    }));
    if (status == 300) {
      // A redirect is not followed, and says so.
      EXPECT_EQ(output_.out, std::vector<std::string>{
                                 "[FTAL] PUT " + config::settings().esURL +
                                 ": answered 300 without a Location; redirects are not followed"});
      continue;
    }
    EXPECT_EQ(output_.out,
              (std::vector<std::string>{"[ERRO] Pendant la requete POST vers '" + url +
                                            "' code de retour HTTP : " + std::to_string(status),
                                        "", "[ERRO] no",
                                        "[ERRO] The search index at " + config::settings().esURL +
                                            " refused a document of the index techdata-subs with "
                                            "status " +
                                            std::to_string(status) + ": no" + look,
                                        testing::kHelpLine, ""}));
  }
}

TEST_F(DocumentStoreTest, WrongPasswordIsRefusedAndNeverShown) {
  startSandbox();
  config::mutableSettings().esPassword = "not-the-password";
  EXPECT_TRUE(run([&] {
    writeSubscriptionDocument(http_, app::indexTargetFrom(config::settings()), "K1",
                              subscription("x"));
  }));
  ASSERT_GE(output_.out.size(), 1u);
  EXPECT_NE(output_.out[0].find("code de retour HTTP : 401"), std::string::npos);
  for (const std::string& line : output_.out) {
    EXPECT_EQ(line.find("not-the-password"), std::string::npos) << line;
    EXPECT_EQ(line.find(basicAuth("elastic", "not-the-password")), std::string::npos) << line;
  }
}

TEST_F(DocumentStoreTest, TransportFailureIsFatal) {
  startSandbox();
  sandbox().faults().add(testing::actionFault("/techdata-subs/_doc/K1", FaultAction::Drop));
  EXPECT_TRUE(run([&] {
    writeSubscriptionDocument(http_, app::indexTargetFrom(config::settings()), "K1",
                              subscription("x"));
  }));
  ASSERT_EQ(output_.out.size(), 1u);
  EXPECT_TRUE(output_.out[0].starts_with("[FTAL] PUT " + config::settings().esURL + ":"))
      << output_.out[0];
}

}  // namespace
}  // namespace seatrelay::searchindex

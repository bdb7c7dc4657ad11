// Addresses for messages: cut to scheme and host, shown whole with the password hidden, and
// the start-up check of a configured address; tables of literal cases.
#include "platform/url_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace seatrelay::platform {
namespace {

TEST(AddressForMessage, KeepsSchemeAndHostOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.example.com/order/x?sig=S#f", "https://api.example.com"},
      {"https://user:pass@host/x", "https://host"},
      {"https://user@host", "https://host"},
      {"https://a:b@c@host:8443/x", "https://host:8443"},
      {"http://127.0.0.1:8080?q=1", "http://127.0.0.1:8080"},
      {"http://[::1]:9200/techdata-subs/_doc/1", "http://[::1]:9200"},
      {"http://host#frag", "http://host"},
      {"example.com:9200/path?q=secret", "example.com:9200"},
      {"path/only?x=http://other/secret", "path"},
      {"", ""},
  };
  for (const auto& [url, address] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(addressForMessage(url), address);
  }
}

TEST(URLForMessage, HidesThePasswordOfTheUserInformation) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:secret@host/x?q=1", "http://user:***@host/x?q=1"},
      {"https://elastic:p@ss:w0rd@es.example:9200", "https://elastic:***@es.example:9200"},
      {"https://TOKEN@hooks.example/x", "https://***@hooks.example/x"},
      {"https://user:@host", "https://user:***@host"},
      {"https://@host", "https://***@host"},
      {"https://host/path/user:secret@x", "https://host/path/user:secret@x"},
      {"https://host/x?mail=a@b", "https://host/x?mail=a@b"},
      {"user:secret@host/x", "user:***@host/x"},
      {"https://api.example.com/order/x?sig=S", "https://api.example.com/order/x?sig=S"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(urlForMessage(url), shown);
  }
}

TEST(AddressProblem, RefusesWhatNoRequestCouldBeSentTo) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://api.example.com", nullptr},
      {"http://127.0.0.1:8080/base/", nullptr},
      {"HTTPS://Host", nullptr},
      {"https://user:pw@host", nullptr},
      {"https://[::1]:9200", nullptr},
      {"https://hooks.example/x\nInjected: 1", "it holds a line break"},
      {"https://hooks.example/x\r", "it holds a line break"},
      {"https://hooks.example/\x1b[31m", "it holds a control character"},
      {"https://hooks.example/\x7f", "it holds a control character"},
      {"https://hooks.example/a b", "it holds a blank"},
      {"ftp://files.example", "it does not start with http:// or https://"},
      {"hooks.example/x", "it does not start with http:// or https://"},
      {"", "it does not start with http:// or https://"},
      {"https://", "it names no host"},
      {"https:///path", "it names no host"},
      {"https://:443", "it names no host"},
  };
  for (const auto& [url, problem] : cases) {
    SCOPED_TRACE(url);
    const std::optional<std::string> found = addressProblem(url);
    if (problem == nullptr) {
      EXPECT_FALSE(found) << *found;
    } else {
      EXPECT_EQ(found.value_or("(none)"), problem);
    }
  }
}

}  // namespace
}  // namespace seatrelay::platform

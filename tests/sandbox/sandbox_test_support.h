// Shared pieces of the sandbox tests: a fixture that runs a Sandbox in the test process, the
// headers of a signed Tech Data request, JSON Web Tokens signed as a client signs them, and a
// raw socket exchange for answers that an HTTP client would not show as they are (a cut body,
// a dropped connection).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include "rsa_keys.h"
#include "scenario.h"
#include "server.h"

namespace seatrelay::sandbox::testing {

// Standard base64 with padding, as the program sends it.
inline std::string base64(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int length =
      EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  return {reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length)};
}

// Base64url without padding, as the parts of a JSON Web Token are written.
inline std::string base64url(const std::string& bytes) {
  std::string text = base64(bytes);
  while (!text.empty() && text.back() == '=') text.pop_back();
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return text;
}

// RSA key pairs for signing tests, made once for the whole run (key generation is slow under
// the sanitizers): pair 0 is the one a scenario trusts, pair 1 a stranger's.
inline const RsaKeyPair& testRsaKeys(std::size_t which) {
  static const std::vector<RsaKeyPair> pairs = [] {
    std::vector<RsaKeyPair> made;
    for (int i = 0; i < 2; ++i) {
      auto pair = makeRsaKeyPair();
      EXPECT_TRUE(pair.ok()) << pair.error();
      made.push_back(pair.ok() ? *pair : RsaKeyPair{});
    }
    return made;
  }();
  return pairs.at(which);
}

// The compact JWS of the JSON texts `header` and `claims`, signed RS256 with `privateKeyPem`.
inline std::string signedJwt(const std::string& header, const std::string& claims,
                             const std::string& privateKeyPem) {
  const std::string signingInput = base64url(header) + "." + base64url(claims);
  const auto signature = signRs256(privateKeyPem, signingInput);
  EXPECT_TRUE(signature.ok()) << signature.error();
  return signingInput + "." + base64url(signature.ok() ? *signature : "");
}

// The four headers of a signed partner-API request for these values.
inline httplib::Headers signedHeaders(const std::string& token, const std::string& soin,
                                      const std::string& timestamp) {
  return {{"Authorization", "Bearer " + token},
          {"Soin", soin},
          {"Timestamp", timestamp},
          {"Signature", base64(token + ":" + soin + ":" + timestamp)}};
}

// Sends `request` as is on a new connection to 127.0.0.1:`port` and returns every byte
// received until the server closes the connection.
inline std::string rawExchange(int port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
          static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return received;
}

class SandboxTest : public ::testing::Test {
 protected:
  // Starts a sandbox serving `scenario` (over HTTPS when `tls`).
  void start(Scenario scenario = {}, bool tls = false) {
    sandbox_ = std::make_unique<Sandbox>(std::move(scenario), tls);
    auto port = sandbox_->start();
    ASSERT_TRUE(port.ok()) << port.error();
  }

  // A client of the sandbox that sends paths unchanged (already percent-encoded).
  std::unique_ptr<httplib::Client> client() const {
    auto c = std::make_unique<httplib::Client>(sandbox_->baseURL());
    c->set_url_encode(false);
    return c;
  }

  // Signed headers with the scenario's own credentials.
  httplib::Headers goodHeaders(const std::string& timestamp = "1700000000") const {
    const TechdataScenario& td = sandbox_->scenario().techdata;
    return signedHeaders(td.accessToken, td.soin, timestamp);
  }

  std::unique_ptr<Sandbox> sandbox_;
};

}  // namespace seatrelay::sandbox::testing

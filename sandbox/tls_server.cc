// Loads the PEM certificate and key into OpenSSL objects and hands them to httplib's
// SSLServer, which takes its own references (so ours are freed on return).
#include "tls_server.h"

#include <openssl/pem.h>

#include <string>

#include "openssl_handles.h"

namespace seatrelay::sandbox {

platform::Expected<std::unique_ptr<httplib::Server>> makeTlsServer(const TlsCertificate& identity) {
  const auto certificateBio = openssl::memoryBio(identity.certificatePem);
  const auto keyBio = openssl::memoryBio(identity.privateKeyPem);
  if (!certificateBio || !keyBio) return platform::Error{"cannot read the TLS certificate"};
  openssl::Certificate certificate(
      PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
  openssl::Key key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
  if (!certificate || !key) return platform::Error{"cannot read the TLS certificate or key"};
  auto server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
  if (!server->is_valid()) return platform::Error{"cannot set up the TLS server"};
  return std::unique_ptr<httplib::Server>(std::move(server));
}

}  // namespace seatrelay::sandbox

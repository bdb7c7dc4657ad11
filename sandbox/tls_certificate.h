// A throw-away TLS identity for the local fakes of the remote services: a self-signed
// certificate for localhost and 127.0.0.1, made fresh in memory, so that HTTPS tests run with
// peer verification on (the client trusts the certificate through SSL_CERT_FILE).
#pragma once

#include <filesystem>
#include <string>

#include "platform/expected.h"

namespace seatrelay::sandbox {

struct TlsCertificate {
  std::string certificatePem;  // X.509, self-signed, SAN DNS:localhost and IP:127.0.0.1
  std::string privateKeyPem;   // PKCS#8, EC P-256
};

// Makes a new key pair and a self-signed certificate valid from an hour ago for a week.
platform::Expected<TlsCertificate> makeSelfSignedCertificate();

struct TlsCertificateFiles {
  std::filesystem::path certificate;
  std::filesystem::path privateKey;
};

// Writes the certificate to `directory`/cert.pem and the key to `directory`/key.pem (the key
// readable by the owner only), creating the directory if needed.
platform::Expected<TlsCertificateFiles> writeCertificateFiles(
    const TlsCertificate& certificate, const std::filesystem::path& directory);

}  // namespace seatrelay::sandbox

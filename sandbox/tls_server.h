// The HTTPS flavour of the sandbox server: an httplib::SSLServer presenting a PEM certificate
// and key held in memory (the self-signed pair of tls_certificate.h).
#pragma once

#include <memory>

#include <httplib.h>

#include "platform/expected.h"
#include "tls_certificate.h"

namespace seatrelay::sandbox {

// An HTTPS server presenting `identity`; an error when the PEM texts do not load.
platform::Expected<std::unique_ptr<httplib::Server>> makeTlsServer(const TlsCertificate& identity);

}  // namespace seatrelay::sandbox

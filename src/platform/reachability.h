// Whether a host can be reached, without asking it anything: --check's question for a webhook,
// where any request would post a message.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/expected.h"

namespace seatrelay::platform {

// Opens a connection to the host of `url` and closes it without sending a request: the TCP
// connection, and for https the TLS handshake with the peer's certificate verified as the HTTP
// client verifies it (SSL_CERT_FILE, SSL_CERT_DIR, proxies from the environment). `timeout`
// bounds the whole set-up; 0 leaves libcurl's own limit. The error text starts with the address
// cut to scheme and host.
Expected<bool> connectWithoutRequest(std::string_view url, std::chrono::seconds timeout);

}  // namespace seatrelay::platform

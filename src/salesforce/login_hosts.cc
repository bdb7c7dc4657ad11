// Host names of SALESFORCE_URL, compared in lower case.
#include "salesforce/login_hosts.h"

#include "platform/http_client.h"

namespace seatrelay::salesforce {
namespace {

// The host of a URL in lower case: what addressForMessage keeps, less the scheme and the port.
std::string hostOf(std::string_view url) {
  std::string address = platform::addressForMessage(url);
  const std::size_t scheme = address.find("://");
  std::string host = scheme == std::string::npos ? address : address.substr(scheme + 3);
  if (!host.empty() && host.front() != '[') host = host.substr(0, host.find(':'));
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!host.empty() && host.back() == '.') host.pop_back();  // the root's dot
  return host;
}

}  // namespace

std::string defaultJwtAudience(std::string_view salesforceURL) {
  constexpr std::string_view kSandboxMyDomain = ".sandbox.my.salesforce.com";
  const std::string host = hostOf(salesforceURL);
  const bool sandboxOrg = host == "test.salesforce.com" || (host.size() > kSandboxMyDomain.size() &&
                                                            host.ends_with(kSandboxMyDomain));
  return std::string(sandboxOrg ? kSandboxLoginServer : kProductionLoginServer);
}

bool isGenericLoginServer(std::string_view salesforceURL) {
  const std::string host = hostOf(salesforceURL);
  return host == "login.salesforce.com" || host == "test.salesforce.com";
}

}  // namespace seatrelay::salesforce

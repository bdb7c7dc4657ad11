// The partner SOAP API's `login` call as bytes: the request envelope and the reading of its
// answer. Pure functions over text, so that the envelope and the answer parsing are tested on
// literal strings; the session (salesforce_client.h) sends and receives them.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "platform/expected.h"

namespace seatrelay::salesforce::api {

using platform::Error;
using platform::Expected;

// The partner API's XML namespace, for the request and for answers built by fakes.
inline constexpr std::string_view kPartnerNamespace = "urn:partner.soap.sforce.com";

// `text` escaped for XML character data and attribute values: "&" -> "&amp;", "'" -> "&#39;",
// "<" -> "&lt;", ">" -> "&gt;", '"' -> "&#34;"; every other byte unchanged.
std::string escapeXml(std::string_view text);

// The login request body: an XML 1.0 (utf-8) document holding a SOAP 1.1 envelope whose header
// carries CallOptions{client, defaultNamespace "sf"} and whose body carries
// login{username, password}. The password element holds the escaped password immediately
// followed by the escaped security token. Every inserted value is escaped with escapeXml, so no
// value can end an element or add one.
std::string loginEnvelope(std::string_view clientID, std::string_view user,
                          std::string_view password, std::string_view securityToken);

// What a successful login answer gives.
struct LoginAnswer {
  std::string serverURL;
  std::string sessionID;
  std::string userID;
  std::string userName;
  std::string userFullName;
  std::string userEmail;
};

// Reads a login answer: an XML document whose root element is Envelope, holding
// Body/loginResponse/result with serverUrl, sessionId and userId, and userInfo with userName,
// userFullName and userEmail. Elements are matched by local name, whatever their prefix. Fails
// when the text is not XML, the root or the result element is missing (a SOAP fault is
// reported with its faultstring), or serverUrl or sessionId is empty. Error texts never quote
// the session id.
Expected<LoginAnswer> parseLoginAnswer(std::string_view body);

// The faultstring of a SOAP fault answer, or the empty text when `body` is not one.
std::string soapFaultString(std::string_view body);

// An element's name without its namespace prefix ("soapenv:Body" gives "Body").
std::string_view localName(const pugi::xml_node& node);

// The first child element of `parent` whose local name is `name`; a null node when none is.
pugi::xml_node childElement(const pugi::xml_node& parent, std::string_view name);

}  // namespace seatrelay::salesforce::api

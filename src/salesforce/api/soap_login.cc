// The login envelope is written by hand (it is small and fixed); the answer is read with
// pugixml, matching elements by local name because Salesforce and proxies choose their own
// namespace prefixes.
#include "salesforce/api/soap_login.h"

#include <pugixml.hpp>

namespace seatrelay::salesforce::api {
namespace {

constexpr std::string_view kSoapEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

}  // namespace

std::string_view localName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node childElement(const pugi::xml_node& parent, std::string_view name) {
  for (pugi::xml_node node : parent.children()) {
    if (node.type() == pugi::node_element && localName(node) == name) return node;
  }
  return {};
}

namespace {

// The text held by the child element `name` of `parent`; the empty text when absent.
std::string childText(const pugi::xml_node& parent, std::string_view name) {
  return childElement(parent, name).text().get();
}

Expected<pugi::xml_node> envelopeBody(const pugi::xml_document& doc,
                                      const pugi::xml_parse_result& parsed) {
  if (!parsed) {
    return Error{std::string("the login answer is not XML: ") + parsed.description() + " at byte " +
                 std::to_string(parsed.offset)};
  }
  const pugi::xml_node root = doc.document_element();
  if (localName(root) != "Envelope") {
    return Error{"the login answer's root element is not Envelope"};
  }
  pugi::xml_node body = childElement(root, "Body");
  if (!body) return Error{"the login answer has no Body"};
  return body;
}

}  // namespace

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string loginEnvelope(std::string_view clientID, std::string_view user,
                          std::string_view password, std::string_view securityToken) {
  std::string out = R"(<?xml version="1.0" encoding="utf-8"?>)";
  out += "\n<soapenv:Envelope xmlns:soapenv=\"";
  out += kSoapEnvelopeNamespace;
  out += "\" xmlns:urn=\"";
  out += kPartnerNamespace;
  out += "\"><soapenv:Header><urn:CallOptions><urn:client>";
  out += escapeXml(clientID);
  out += "</urn:client><urn:defaultNamespace>sf</urn:defaultNamespace></urn:CallOptions>";
  out += "</soapenv:Header><soapenv:Body><urn:login><urn:username>";
  out += escapeXml(user);
  out += "</urn:username><urn:password>";
  out += escapeXml(password);
  out += escapeXml(securityToken);
  out += "</urn:password></urn:login></soapenv:Body></soapenv:Envelope>";
  return out;
}

Expected<LoginAnswer> parseLoginAnswer(std::string_view body) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size());
  Expected<pugi::xml_node> soapBody = envelopeBody(doc, parsed);
  if (!soapBody) return Error{soapBody.error()};

  const pugi::xml_node result = childElement(childElement(*soapBody, "loginResponse"), "result");
  if (!result) {
    const pugi::xml_node fault = childElement(*soapBody, "Fault");
    if (fault) return Error{"SOAP fault: " + childText(fault, "faultstring")};
    return Error{"the login answer holds no loginResponse result"};
  }
  const pugi::xml_node userInfo = childElement(result, "userInfo");
  LoginAnswer answer{
      .serverURL = childText(result, "serverUrl"),
      .sessionID = childText(result, "sessionId"),
      .userID = childText(result, "userId"),
      .userName = childText(userInfo, "userName"),
      .userFullName = childText(userInfo, "userFullName"),
      .userEmail = childText(userInfo, "userEmail"),
  };
  if (answer.serverURL.empty()) return Error{"the login answer has no serverUrl"};
  if (answer.sessionID.empty()) return Error{"the login answer has no sessionId"};
  return answer;
}

std::string soapFaultString(std::string_view body) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size());
  Expected<pugi::xml_node> soapBody = envelopeBody(doc, parsed);
  if (!soapBody) return {};
  return childText(childElement(*soapBody, "Fault"), "faultstring");
}

}  // namespace seatrelay::salesforce::api

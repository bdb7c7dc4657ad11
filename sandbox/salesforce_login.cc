// SOAP login documents of the fake Salesforce, read with pugixml and written by hand with every
// inserted value escaped.
#include "salesforce_login.h"

#include <pugixml.hpp>

#include "salesforce/api/soap_login.h"

namespace seatrelay::sandbox {

using salesforce::api::childElement;
using salesforce::api::escapeXml;
using salesforce::api::localName;

std::optional<LoginCredentials> readLoginRequest(std::string_view body) {
  pugi::xml_document doc;
  if (!doc.load_buffer(body.data(), body.size())) return std::nullopt;
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node login = childElement(childElement(root, "Body"), "login");
  if (localName(root) != "Envelope" || !login) return std::nullopt;
  return LoginCredentials{.username = childElement(login, "username").text().get(),
                          .password = childElement(login, "password").text().get()};
}

std::string loginAnswerBody(const SalesforceScenario& scenario, const std::string& soapBase,
                            const std::string& version) {
  const std::string organization(kOrganizationID);
  return R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope )"
         R"(xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
         R"(xmlns="urn:partner.soap.sforce.com" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soapenv:Body><loginResponse>)"
         "<result><metadataServerUrl>" +
         escapeXml(soapBase + "m/" + version + "/" + organization) +
         "</metadataServerUrl><passwordExpired>false</passwordExpired><sandbox>true</sandbox>"
         "<serverUrl>" +
         escapeXml(soapBase + "u/" + version + "/" + organization) + "</serverUrl><sessionId>" +
         escapeXml(scenario.sessionID) + "</sessionId><userId>" + escapeXml(scenario.userID) +
         "</userId><userInfo><organizationId>" + organization + "</organizationId><userEmail>" +
         escapeXml(scenario.userEmail) + "</userEmail><userFullName>" +
         escapeXml(scenario.userFullName) + "</userFullName><userId>" + escapeXml(scenario.userID) +
         "</userId><userName>" + escapeXml(scenario.user) +
         "</userName></userInfo></result></loginResponse></soapenv:Body></soapenv:Envelope>";
}

std::string loginFaultBody(std::string_view code, std::string_view message) {
  return R"(<?xml version="1.0" encoding="UTF-8"?><soapenv:Envelope )"
         R"(xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" )"
         R"(xmlns:sf="urn:fault.partner.soap.sforce.com" )"
         R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><soapenv:Body><soapenv:Fault>)"
         "<faultcode>sf:" +
         escapeXml(code) + "</faultcode><faultstring>" + escapeXml(code) + ": " +
         escapeXml(message) +
         R"(</faultstring><detail><sf:LoginFault xsi:type="sf:LoginFault"><sf:exceptionCode>)" +
         escapeXml(code) + "</sf:exceptionCode><sf:exceptionMessage>" + escapeXml(message) +
         "</sf:exceptionMessage></sf:LoginFault></detail></soapenv:Fault></soapenv:Body>"
         "</soapenv:Envelope>";
}

}  // namespace seatrelay::sandbox

// The SOAP login envelope and the reading of its answer, on literal documents.
#include "salesforce/api/soap_login.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "fuzz_entry.h"
#include "fuzz_inputs.h"

namespace seatrelay::salesforce::api {
namespace {

TEST(EscapeXml, ReplacesTheFiveMarkupCharactersOnly) {
  EXPECT_EQ(escapeXml(R"(a&b'c<d>e"f)"), "a&amp;b&#39;c&lt;d&gt;e&#34;f");
  EXPECT_EQ(escapeXml("plain é\t\n;%"), "plain é\t\n;%");
  EXPECT_EQ(escapeXml("&amp;"), "&amp;amp;");
  EXPECT_EQ(escapeXml(""), "");
}

TEST(LoginEnvelope, IsTheExpectedDocumentForOrdinaryValues) {
  EXPECT_EQ(loginEnvelope("seatrelay/1.0", "jdoe@example.com", "s3cret", "TOKEN42"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:urn=\"urn:partner.soap.sforce.com\">"
            "<soapenv:Header><urn:CallOptions><urn:client>seatrelay/1.0</urn:client>"
            "<urn:defaultNamespace>sf</urn:defaultNamespace></urn:CallOptions></soapenv:Header>"
            "<soapenv:Body><urn:login><urn:username>jdoe@example.com</urn:username>"
            "<urn:password>s3cretTOKEN42</urn:password></urn:login></soapenv:Body>"
            "</soapenv:Envelope>");
}

// Values that would end an element or open one if inserted raw must come back unchanged when
// the envelope is read as XML, each in its own element.
TEST(LoginEnvelope, CarriesEveryValueIntactWhateverItHolds) {
  struct Case {
    const char* name;
    const char* client;
    const char* user;
    const char* password;
    const char* token;
  };
  const Case cases[] = {
      {"ordinary", "app", "jdoe", "pw", "tok"},
      {"password with & and <", "app", "jdoe", "a&b<c", "tok"},
      {"all five", "c'\"", "j&d<o>e", R"(p'"&<>)", "t&<"},
      {"element breakers", "</urn:client><x>", "</urn:username><urn:password>x", "]]>", "<!--"},
      {"empty token", "app", "jdoe", "pw", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string envelope = loginEnvelope(c.client, c.user, c.password, c.token);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(envelope.c_str()));
    const pugi::xml_node root = doc.child("soapenv:Envelope");
    EXPECT_STREQ(root.attribute("xmlns:urn").value(), "urn:partner.soap.sforce.com");
    const pugi::xml_node options = root.child("soapenv:Header").child("urn:CallOptions");
    EXPECT_STREQ(options.child("urn:client").text().get(), c.client);
    EXPECT_STREQ(options.child("urn:defaultNamespace").text().get(), "sf");
    const pugi::xml_node login = root.child("soapenv:Body").child("urn:login");
    EXPECT_STREQ(login.child("urn:username").text().get(), c.user);
    EXPECT_EQ(std::string(login.child("urn:password").text().get()),
              std::string(c.password) + c.token);
    EXPECT_EQ(std::distance(login.children().begin(), login.children().end()), 2);
  }
}

TEST(LoginEnvelope, PutsTheTokenRightAfterTheEscapedPassword) {
  const std::string envelope = loginEnvelope("app", "a&b", "p&<w", "T&K");
  EXPECT_NE(envelope.find("<urn:password>p&amp;&lt;wT&amp;K</urn:password>"), std::string::npos);
  EXPECT_NE(envelope.find("<urn:username>a&amp;b</urn:username>"), std::string::npos);
}

constexpr const char* kLoginAnswer =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/" xmlns="urn:partner.soap.sforce.com" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
 <soapenv:Body>
  <loginResponse>
   <result>
    <metadataServerUrl>https://eu1.my.example.com/services/Soap/m/51.0/00D</metadataServerUrl>
    <passwordExpired>false</passwordExpired>
    <serverUrl>https://eu1.my.example.com:8443/services/Soap/u/51.0/00D</serverUrl>
    <sessionId>00D!AQ&amp;session</sessionId>
    <userId>005xx0001</userId>
    <userInfo>
     <userEmail>jdoe@example.com</userEmail>
     <userFullName>Jane Doe</userFullName>
     <userName>jdoe@example.com.prod</userName>
    </userInfo>
   </result>
  </loginResponse>
 </soapenv:Body>
</soapenv:Envelope>)";

// The same answer with other prefixes: a SOAP "S:" and the partner namespace as "sf:".
constexpr const char* kPrefixedLoginAnswer =
    "<S:Envelope xmlns:S='http://schemas.xmlsoap.org/soap/envelope/' "
    "xmlns:sf='urn:partner.soap.sforce.com'><S:Body><sf:loginResponse><sf:result>"
    "<sf:serverUrl>https://eu1.my.example.com:8443/services/Soap/u/51.0/00D</sf:serverUrl>"
    "<sf:sessionId><![CDATA[00D!AQ&session]]></sf:sessionId><sf:userId>005xx0001</sf:userId>"
    "<sf:userInfo><sf:userEmail>jdoe@example.com</sf:userEmail>"
    "<sf:userFullName>Jane Doe</sf:userFullName><sf:userName>jdoe@example.com.prod</sf:userName>"
    "</sf:userInfo></sf:result></sf:loginResponse></S:Body></S:Envelope>";

TEST(ParseLoginAnswer, ReadsTheResultWhateverThePrefixes) {
  for (const char* body : {kLoginAnswer, kPrefixedLoginAnswer}) {
    SCOPED_TRACE(body);
    const Expected<LoginAnswer> answer = parseLoginAnswer(body);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->serverURL, "https://eu1.my.example.com:8443/services/Soap/u/51.0/00D");
    EXPECT_EQ(answer->sessionID, "00D!AQ&session");
    EXPECT_EQ(answer->userID, "005xx0001");
    EXPECT_EQ(answer->userName, "jdoe@example.com.prod");
    EXPECT_EQ(answer->userFullName, "Jane Doe");
    EXPECT_EQ(answer->userEmail, "jdoe@example.com");
  }
}

TEST(ParseLoginAnswer, RefusesWhatIsNotALoginAnswer) {
  struct Case {
    const char* name;
    std::string body;
    const char* errorHolds;
  };
  const std::string result =
      "<result><serverUrl>https://x.example.com/s</serverUrl><sessionId>S</sessionId></result>";
  const Case cases[] = {
      {"empty", "", "not XML"},
      {"not XML", "Service Unavailable", "not XML"},
      {"cut short", std::string(kLoginAnswer).substr(0, 300), "not XML"},
      {"root not Envelope", "<Body><loginResponse>" + result + "</loginResponse></Body>",
       "root element"},
      {"Envelope not the root",
       "<wrap><Envelope><Body><loginResponse>" + result +
           "</loginResponse></Body></Envelope></wrap>",
       "root element"},
      {"no Body", "<Envelope><Header/></Envelope>", "no Body"},
      {"fault",
       "<soapenv:Envelope xmlns:soapenv='http://schemas.xmlsoap.org/soap/envelope/'>"
       "<soapenv:Body><soapenv:Fault><faultcode>sf:INVALID_LOGIN</faultcode>"
       "<faultstring>INVALID_LOGIN: Invalid username, password, security token; or user locked "
       "out.</faultstring></soapenv:Fault></soapenv:Body></soapenv:Envelope>",
       "SOAP fault: INVALID_LOGIN: Invalid username"},
      {"result outside loginResponse", "<Envelope><Body>" + result + "</Body></Envelope>",
       "no loginResponse result"},
      {"no sessionId",
       "<Envelope><Body><loginResponse><result><serverUrl>https://x.example.com/</serverUrl>"
       "</result></loginResponse></Body></Envelope>",
       "no sessionId"},
      {"no serverUrl",
       "<Envelope><Body><loginResponse><result><sessionId>S</sessionId></result>"
       "</loginResponse></Body></Envelope>",
       "no serverUrl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Expected<LoginAnswer> answer = parseLoginAnswer(c.body);
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find(c.errorHolds), std::string::npos) << answer.error();
  }
}

TEST(SoapFaultString, ReadsTheFaultOrNothing) {
  EXPECT_EQ(soapFaultString("<e:Envelope xmlns:e='x'><e:Body><e:Fault><faultstring>No way"
                            "</faultstring></e:Fault></e:Body></e:Envelope>"),
            "No way");
  EXPECT_EQ(soapFaultString(kLoginAnswer), "");
  EXPECT_EQ(soapFaultString("<html>Bad gateway</html>"), "");
  EXPECT_EQ(soapFaultString("oops"), "");
}

TEST(ParseLoginAnswer, NeverCrashesOnGeneratedInputs) {
  const std::vector<std::string> dictionary = {"<Envelope>",
                                               "</Envelope>",
                                               "<s:Body>",
                                               "</s:Body>",
                                               "<loginResponse>",
                                               "</loginResponse>",
                                               "<result>",
                                               "</result>",
                                               "<serverUrl>https://a/b</serverUrl>",
                                               "<sessionId>",
                                               "</sessionId>",
                                               "<userInfo>",
                                               "&amp;",
                                               "<![CDATA[",
                                               "]]>",
                                               "<!DOCTYPE x>",
                                               "<?xml version='1.0'?>",
                                               "\"",
                                               "'",
                                               ":"};
  for (const std::string& input : fuzzInputs(20240229, 5000, dictionary, 24)) {
    fuzz::loginAnswer(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

}  // namespace
}  // namespace seatrelay::salesforce::api

// A plain-text read-out of what reached the fake services, for people and for shell scripts
// without a JSON tool (the demo): the Tech Data reads, the documents written to the index, the
// licence records created and updated in Salesforce, and each Teams message with its HTML made
// readable. It is built from the request log, so that it can cover one run out of several.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace seatrelay::sandbox {

class Sandbox;

// What the logged requests numbered above `since` did (0: every request kept), as UTF-8 text:
// a line naming the requests covered, then one section per service. The documents are listed
// as each PUT or _bulk item sent them (id, vendorName, sf_id, sf_name; the _bulk requests
// counted when there were some); a created licence record with the
// Id and Name that the records held now give its ExternalId__c, an updated one with the Name
// and ExternalId__c its record holds now; a Teams message with its title and its text through
// readableHtml. A request answered by an injected fault is marked "[fault: <action>]".
std::string requestSummary(Sandbox& sandbox, std::uint64_t since);

// A Teams HTML fragment as plain lines: "<br>", "<br/>" and "</br>" end a line, every other
// tag is dropped, the text between tags is kept as it is. A "<" without a closing ">" is kept.
std::string readableHtml(std::string_view html);

}  // namespace seatrelay::sandbox

// Salesforce's OAuth 2.0 token endpoint as bytes: its address, the form of each grant the
// program uses (client credentials, JWT bearer) and the reading of its answer. Pure functions,
// tested on literal strings; the session sends the request.
#pragma once

#include <string>
#include <string_view>

#include "platform/expected.h"

namespace seatrelay::salesforce::api {

// The JWT bearer grant's type, as the form names it.
inline constexpr std::string_view kJwtBearerGrant = "urn:ietf:params:oauth:grant-type:jwt-bearer";

// `myDomainURL` without its trailing slashes, then "/services/oauth2/token".
std::string oauthTokenURL(std::string_view myDomainURL);

// grant_type=client_credentials&client_id=...&client_secret=..., values form-encoded.
std::string clientCredentialsForm(std::string_view clientID, std::string_view clientSecret);

// grant_type=urn:ietf:params:oauth:grant-type:jwt-bearer&assertion=..., form-encoded.
std::string jwtBearerForm(std::string_view assertion);

// What a granted token gives the session.
struct TokenAnswer {
  std::string accessToken;
  std::string instanceURL;  // scheme and host of "instance_url"
};

// Reads a 200 answer: a JSON object whose "access_token" and "instance_url" are non-empty texts
// and whose "instance_url" is an absolute URL. Error texts never quote the token.
platform::Expected<TokenAnswer> parseTokenAnswer(std::string_view body);

// Salesforce's reason for a refused grant, "error: error_description" (either alone when the
// other is missing), made safe for one line; the empty text when the answer has neither.
std::string tokenRefusal(std::string_view body);

}  // namespace seatrelay::salesforce::api

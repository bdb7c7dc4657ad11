// The media types of Elasticsearch 8's REST API: bodies in plain JSON ("application/json") or
// in the versioned vendor type that its official clients send
// ("application/vnd.elasticsearch+json; compatible-with=8"), NDJSON for _bulk in either form,
// and the Content-Type of the answer, which follows the client's Accept header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>

namespace seatrelay::sandbox {

// Plain: application/json, application/x-ndjson. Compatible: the vendor types with
// compatible-with=8.
enum class MediaFlavour { Plain, Compatible };

struct BodyMedia {
  MediaFlavour flavour = MediaFlavour::Plain;
  bool ndjson = false;
};

// What a Content-Type value names (parameters such as charset ignored, names in any case), or
// nothing for a type that Elasticsearch 8 does not take: another type, a vendor type without
// compatible-with=8.
std::optional<BodyMedia> bodyMedia(std::string_view contentType);

// The flavour of the answer: the first JSON type of the Accept header (a comma-separated list),
// else the flavour of the request's Content-Type, else plain.
MediaFlavour answerFlavour(const httplib::Request& request);

// The answer's Content-Type: "application/json; charset=UTF-8" or
// "application/vnd.elasticsearch+json;compatible-with=8".
std::string answerContentType(MediaFlavour flavour);

}  // namespace seatrelay::sandbox

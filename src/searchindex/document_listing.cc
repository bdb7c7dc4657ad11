// One scroll over the index: _source left out, sorted by _doc (the cheapest order), each page's
// hits read id by id without a tree.
#include "searchindex/document_listing.h"

#include <optional>
#include <string>

#include "platform/json.h"
#include "platform/json_reader.h"

namespace seatrelay::searchindex {
namespace {

// How long the cluster keeps the scroll between two pages.
constexpr std::string_view kKeepAlive = "1m";

struct Page {
  std::string scrollID;
  std::size_t hits = 0;
};

// Reads a search answer: its "_scroll_id", and the "_id" of each of hits.hits handed to `each`.
// nullopt when the answer is not such an object.
std::optional<Page> readPage(std::string_view body,
                             const std::function<void(std::string_view)>& each) {
  json::Reader reader(body);
  if (reader.next() != json::Token::BeginObject) return std::nullopt;
  Page page;
  for (json::Token token = reader.next(); token != json::Token::EndObject; token = reader.next()) {
    if (token != json::Token::Name) return std::nullopt;
    const std::string name(reader.text());
    token = reader.next();
    if (name == "_scroll_id" && token == json::Token::String) {
      page.scrollID = reader.text();
    } else if (name == "hits" && token == json::Token::BeginObject) {
      for (token = reader.next(); token != json::Token::EndObject; token = reader.next()) {
        if (token != json::Token::Name) return std::nullopt;
        const bool list = reader.text() == "hits";
        token = reader.next();
        if (!list) {
          if (!reader.skipRest(token)) return std::nullopt;
          continue;
        }
        if (token != json::Token::BeginArray) return std::nullopt;
        for (token = reader.next(); token != json::Token::EndArray; token = reader.next()) {
          if (token != json::Token::BeginObject) return std::nullopt;
          for (token = reader.next(); token != json::Token::EndObject; token = reader.next()) {
            if (token != json::Token::Name) return std::nullopt;
            const bool id = reader.text() == "_id";
            token = reader.next();
            if (id && token == json::Token::String) {
              each(reader.text());
              ++page.hits;
            } else if (!reader.skipRest(token)) {
              return std::nullopt;
            }
          }
        }
      }
    } else if (!reader.skipRest(token)) {
      return std::nullopt;
    }
  }
  if (reader.next() != json::Token::End) return std::nullopt;
  return page;
}

platform::HttpRequest searchRequest(std::string method, std::string url, const IndexTarget& target,
                                    std::string body, std::string_view purpose) {
  return {
      .method = std::move(method),
      .url = std::move(url),
      .headers = {{"Content-Type", "application/json"}, {"Authorization", target.authorization}},
      .body = std::move(body),
      .repeat = platform::Repeat::Safe,
      .purpose = purpose};
}

platform::Error failed(std::string_view call, const platform::Expected<platform::HttpResponse>& a) {
  if (!a) return platform::Error{std::string(call) + ": " + a.error()};
  return platform::Error{std::string(call) + ": status " + std::to_string(a->status)};
}

}  // namespace

platform::Expected<std::size_t> listDocumentIDs(platform::HttpClient& http,
                                                const IndexTarget& target,
                                                const std::function<void(std::string_view)>& each) {
  std::string first =
      R"({"size":)" + std::to_string(kListingPageSize) + R"(,"_source":false,"sort":["_doc"]})";
  auto answer = http.send(searchRequest(
      "POST", target.url + "/" + target.index + "/_search?scroll=" + std::string(kKeepAlive),
      target, std::move(first), "the listing of the index's documents"));
  if (answer && answer->status == 404) return std::size_t{0};  // no index: no document
  std::size_t listed = 0;
  std::string scrollID;
  std::optional<platform::Error> failure;
  while (true) {
    if (!answer || !platform::isSuccess(answer->status)) {
      failure = failed("the listing of the index's documents", answer);
      break;
    }
    const std::optional<Page> page = readPage(answer->body, each);
    if (!page) {
      failure = platform::Error{"the listing of the index's documents: the answer does not read"};
      break;
    }
    listed += page->hits;
    if (!page->scrollID.empty()) scrollID = page->scrollID;
    // A page short of the page size is the last: the next would be empty.
    if (page->hits < kListingPageSize || scrollID.empty()) break;
    std::string next = R"({"scroll":")" + std::string(kKeepAlive) + R"(","scroll_id":)";
    json::appendString(next, scrollID);
    next += '}';
    answer = http.send(searchRequest("POST", target.url + "/_search/scroll", target,
                                     std::move(next), "the listing of the index's documents"));
  }
  if (!scrollID.empty()) {
    // The cluster frees the scroll at once instead of keeping it a minute; its answer changes
    // nothing here.
    std::string clear = R"({"scroll_id":)";
    json::appendString(clear, scrollID);
    clear += '}';
    (void)http.send(searchRequest("DELETE", target.url + "/_search/scroll", target,
                                  std::move(clear), "the end of the index's listing"));
  }
  if (failure) return *failure;
  return listed;
}

}  // namespace seatrelay::searchindex

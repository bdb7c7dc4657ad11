// Reading the common error shapes with the JSON reader; anything else is quoted as text.
#include "platform/answer_text.h"

#include "platform/http_client.h"
#include "platform/json.h"

namespace seatrelay::platform {
namespace {

std::string textMember(const json::Value& value, std::string_view name) {
  const json::Value* member = value.find(name);
  return member != nullptr && member->asString() != nullptr ? member->text() : std::string();
}

std::string joined(const std::string& code, const std::string& text) {
  if (code.empty()) return text;
  return text.empty() ? code : code + ": " + text;
}

// "code: text" of an error object, by the names each service uses.
std::string fromObject(const json::Value& error) {
  if (const json::Value* inner = error.find("error"); inner != nullptr && inner->asObject()) {
    return fromObject(*inner);  // Elasticsearch: {"error":{"type":..,"reason":..},"status":..}
  }
  std::string said = joined(textMember(error, "type"), textMember(error, "reason"));
  if (said.empty())
    said = joined(textMember(error, "error"), textMember(error, "error_description"));
  if (said.empty()) said = joined(textMember(error, "errorCode"), textMember(error, "message"));
  if (said.empty()) said = joined(textMember(error, "code"), textMember(error, "message"));
  if (said.empty()) said = textMember(error, "ErrorMessage");  // Tech Data: {"Result":"Failure",..}
  return said;
}

std::string firstLine(std::string_view body) {
  while (!body.empty()) {
    const std::size_t end = body.find('\n');
    std::string_view line = body.substr(0, end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty()) return std::string(line);
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 1);
  }
  return {};
}

std::string cut(std::string text) {
  if (text.size() <= kMaxAnswerTextBytes) return text;
  std::size_t at = kMaxAnswerTextBytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text + "…";
}

}  // namespace

std::string answerErrorText(std::string_view body) {
  if (const auto parsed = json::parse(body)) {
    const json::Value* error = &*parsed;
    if (const json::Array* list = parsed->asArray(); list != nullptr && !list->empty()) {
      error = &list->front();  // Salesforce: [{"message":..,"errorCode":..}]
    }
    if (error->asObject() != nullptr) {
      if (std::string said = fromObject(*error); !said.empty()) return cut(std::move(said));
    }
  }
  return cut(firstLine(body));
}

std::string callForMessage(std::string_view method, std::string_view url) {
  std::string_view path;
  const std::size_t scheme = url.find("://");
  const std::size_t slash = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  if (slash != std::string_view::npos) {
    path = url.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
  }
  std::string call(method);
  call.append(" ").append(path.empty() ? "/" : path).append(" at ").append(addressForMessage(url));
  return call;
}

}  // namespace seatrelay::platform

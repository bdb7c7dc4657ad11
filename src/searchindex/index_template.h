// The search index's template. With Elasticsearch's dynamic mapping the first document decides
// each field's type: a first expiry date that reads as a date makes the field a date and every
// later "" is refused; a first whole unit price makes the field a long and later prices are
// truncated. The template (deploy/techdata-subs.index-template.json, carried by the program)
// maps every field of a subscription document explicitly; --setup-index installs it.
#pragma once

#include <string>
#include <string_view>

#include "platform/expected.h"
#include "platform/http_client.h"
#include "searchindex/document_store.h"

namespace seatrelay::searchindex {

// The template's JSON text, as shipped in deploy/: its pattern is the default index,
// "techdata-subs".
std::string_view indexTemplate();

// The template for `index`: the shipped text unchanged for the default index; for another, the
// same mappings with `index` as the only pattern (in the compact JSON form).
std::string indexTemplateFor(std::string_view index);

// What installIndexTemplate() did.
struct TemplateInstalled {
  std::string name;          // the template's name: the index's
  bool indexExists = false;  // the index was there already, with the mapping it was made with
};

// PUTs the template for the target's index to {url}/_index_template/{index}, which creates or
// replaces it (safe to repeat), then asks whether the index exists already (a template applies when
// an index is created). The error names the status and the index's reason.
platform::Expected<TemplateInstalled> installIndexTemplate(platform::HttpClient& http,
                                                           const IndexTarget& target);

}  // namespace seatrelay::searchindex

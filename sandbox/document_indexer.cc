// The document walk of the fake Elasticsearch: member by member, dotted names as paths,
// arrays as several values of one field, dynamic mapping on a working copy of the mapping.
#include "document_indexer.h"

#include <algorithm>
#include <utility>

#include "date_formats.h"
#include "index_values.h"
#include "json_locations.h"

namespace seatrelay::sandbox {
namespace {

// ignore_above of the keyword sub-field that dynamic mapping gives a text field.
constexpr std::int64_t kDynamicKeywordIgnoreAbove = 256;
constexpr std::string_view kMetadataFields[] = {"_id",      "_index",  "_source",  "_routing",
                                                "_ignored", "_seq_no", "_version", "_field_names"};

bool isObject(const FieldMapping& field) {
  return field.type == FieldType::Object || field.type == FieldType::Nested;
}

bool takesIgnoreMalformed(FieldType type) {
  return type != FieldType::Text && type != FieldType::Keyword && type != FieldType::Object &&
         type != FieldType::Nested;
}

std::size_t countValues(const json::Value& value) {
  std::size_t count = 1;
  if (const json::Array* items = value.asArray()) {
    for (const json::Value& item : *items) count += countValues(item);
  } else if (const json::Object* members = value.asObject()) {
    for (const auto& member : *members) count += countValues(member.second);
  }
  return count;
}

std::string joined(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

class Walker {
 public:
  Walker(FieldMapping& root, std::string_view source, const std::string& id,
         const IndexingRules& rules, IndexedDocument& out)
      : root_(root),
        source_(source),
        offsets_(valueOffsets(source)),
        id_(id),
        rules_(rules),
        out_(out) {}

  bool document(const json::Object& members) {
    take();
    return object(root_, members, "", dynamicSetting(root_).value_or(Dynamic::True));
  }

  bool changed() const { return changed_; }

 private:
  bool object(FieldMapping& mapping, const json::Object& members, const std::string& path,
              Dynamic dynamic) {
    for (const auto& [name, value] : members) {
      const bool metadata =
          path.empty() && std::find(std::begin(kMetadataFields), std::end(kMetadataFields), name) !=
                              std::end(kMetadataFields);
      if (metadata) {
        const std::string reason = "Field [" + name +
                                   "] is a metadata field and cannot be added inside a document. "
                                   "Use the index API request parameters.";
        if (!problem(failure(next_, reason), name, countValues(value))) return false;
      } else if (!member(mapping, path, name, value, dynamic)) {
        return false;
      }
    }
    return true;
  }

  // A member whose name may hold dots: "a.b" is field b of object a.
  bool member(FieldMapping& parent, const std::string& parentPath, const std::string& name,
              const json::Value& value, Dynamic dynamic) {
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
      const std::size_t dot = name.find('.', start);
      names.push_back(name.substr(start, dot - start));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    for (const std::string& n : names) {
      if (n.empty()) {
        return problem(failure(next_, "field name cannot be an empty string"),
                       joined(parentPath, name), countValues(value));
      }
    }
    FieldMapping* object = &parent;
    std::string path = parentPath;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      const std::string within = path.empty() ? "_doc" : path;
      path = joined(path, names[i]);
      auto found = object->properties.find(names[i]);
      if (found == object->properties.end()) {
        if (dynamic == Dynamic::Strict) {
          return problem(strict(names[i], within), path, countValues(value));
        }
        if (dynamic != Dynamic::True) return skip(value);
        found = object->properties.emplace(names[i], FieldMapping{}).first;
        changed_ = true;
      } else if (!isObject(found->second)) {
        return problem(failure(next_, "Could not dynamically add mapping for field [" +
                                          joined(parentPath, name) + "]. Existing mapping for [" +
                                          path + "] must be of type object but found [" +
                                          std::string(typeName(found->second.type)) + "]."),
                       path, countValues(value));
      }
      object = &found->second;
      dynamic = dynamicSetting(*object).value_or(dynamic);
    }
    return field(*object, path, names.back(), value, dynamic);
  }

  bool field(FieldMapping& parent, const std::string& objectPath, const std::string& name,
             const json::Value& value, Dynamic dynamic) {
    const std::string path = joined(objectPath, name);
    if (const json::Array* items = value.asArray()) {
      take();
      for (const json::Value& item : *items) {
        if (!field(parent, objectPath, name, item, dynamic)) return false;
      }
      return true;
    }
    const std::size_t here = next_;
    auto found = parent.properties.find(name);
    if (found == parent.properties.end()) {
      if (value.isNull()) return skip(value);
      if (dynamic == Dynamic::Strict) {
        return problem(strict(name, objectPath.empty() ? "_doc" : objectPath), path,
                       countValues(value));
      }
      std::optional<FieldMapping> created = dynamicField(root_, value);
      if (dynamic != Dynamic::True || !created) return skip(value);
      found = parent.properties.emplace(name, std::move(*created)).first;
      changed_ = true;
    }
    FieldMapping& mapping = found->second;
    if (const json::Object* members = value.asObject()) {
      if (!isObject(mapping)) {
        SearchFailure refusal = parseFailure(here, path, mapping, value);
        return problem(
            causedBy(std::move(refusal), searchFailure(400, "illegal_state_exception",
                                                       "Can't get text on a START_OBJECT at " +
                                                           lineColumn(source_, offsets_[here]))),
            path, countValues(value));
      }
      take();
      if (!flag(mapping, "enabled", true)) {
        next_ += countValues(value) - 1;
        return true;
      }
      return object(mapping, *members, path, dynamicSetting(mapping).value_or(dynamic));
    }
    if (isObject(mapping)) {
      if (value.isNull()) return skip(value);
      return problem(failure(here, "object mapping for [" + path + "] tried to parse field [" +
                                       name + "] as object, but found a concrete value"),
                     path, 1);
    }
    take();
    if (!leaf(mapping, path, value, here)) return false;
    for (const auto& [sub, subMapping] : mapping.fields) {
      if (!leaf(subMapping, path + "." + sub, value, here)) return false;
    }
    return true;
  }

  bool leaf(const FieldMapping& mapping, const std::string& path, const json::Value& value,
            std::size_t here) {
    LeafValue result = indexLeaf(mapping, value, rules_.coerce);
    switch (result.outcome) {
      case LeafValue::Outcome::Indexed:
        out_.fields[path].push_back(std::move(result.indexed));
        return true;
      case LeafValue::Outcome::Nothing:
        return true;
      case LeafValue::Outcome::TooLong:
        out_.ignored.push_back(path);
        return true;
      case LeafValue::Outcome::Malformed:
        break;
    }
    if (takesIgnoreMalformed(mapping.type) &&
        flag(mapping, "ignore_malformed", rules_.ignoreMalformed)) {
      out_.ignored.push_back(path);
      return true;
    }
    return problem(causedBy(parseFailure(here, path, mapping, value), std::move(result.cause)),
                   path, 0);
  }

  SearchFailure parseFailure(std::size_t here, const std::string& path, const FieldMapping& mapping,
                             const json::Value& value) const {
    return failure(here, "failed to parse field [" + path + "] of type [" +
                             std::string(typeName(mapping.type)) + "] in document with id '" + id_ +
                             "'. Preview of field's value: '" + valuePreview(value) + "'");
  }

  SearchFailure failure(std::size_t here, const std::string& reason,
                        std::string type = "document_parsing_exception") const {
    const std::size_t offset = here < offsets_.size() ? offsets_[here] : source_.size();
    std::string located = "[";
    located += lineColumn(source_, offset);
    located += "] ";
    located += reason;
    return searchFailure(400, std::move(type), std::move(located));
  }

  SearchFailure strict(const std::string& name, const std::string& within) const {
    return failure(next_,
                   "mapping set to strict, dynamic introduction of [" + name + "] within [" +
                       within + "] is not allowed",
                   "strict_dynamic_mapping_exception");
  }

  // A refusal; when malformed values are not refused, the field is noted as left out, the
  // `count` values of the problem not yet read are passed over and the walk goes on.
  bool problem(SearchFailure refusal, const std::string& path, std::size_t count) {
    if (rules_.refuseMalformed) {
      out_.refusal = std::move(refusal);
      return false;
    }
    out_.ignored.push_back(path);
    next_ += count;
    return true;
  }

  bool skip(const json::Value& value) {
    next_ += countValues(value);
    return true;
  }

  void take() { ++next_; }

  FieldMapping& root_;
  std::string_view source_;
  std::vector<std::size_t> offsets_;
  const std::string& id_;
  const IndexingRules& rules_;
  IndexedDocument& out_;
  std::size_t next_ = 0;  // the next value of the document, in the order of valueOffsets
  bool changed_ = false;
};

}  // namespace

std::optional<FieldMapping> dynamicField(const FieldMapping& root, const json::Value& value) {
  FieldMapping field;
  if (value.isNull()) return std::nullopt;
  if (const json::Array* items = value.asArray()) {
    for (const json::Value& item : *items) {
      if (auto found = dynamicField(root, item)) return found;
    }
    return std::nullopt;
  }
  if (value.asObject() != nullptr) return field;
  if (value.asBool() != nullptr) {
    field.type = FieldType::Boolean;
    return field;
  }
  if (const json::Number* number = value.asNumber()) {
    const bool fraction = number->literal.find_first_of(".eE") != std::string::npos;
    field.type = fraction ? FieldType::Float : FieldType::Long;
    return field;
  }
  const std::string text = value.text();
  const bool isLong = parseJavaLong(text).has_value();
  const bool isDouble = parseJavaDouble(text).has_value();
  if (flag(root, "numeric_detection", false) && (isLong || isDouble)) {
    field.type = isLong ? FieldType::Long : FieldType::Float;
    return field;
  }
  if (flag(root, "date_detection", true) && !isLong && !isDouble) {
    std::vector<std::string> formats(std::begin(kDynamicDateFormats),
                                     std::end(kDynamicDateFormats));
    if (const json::Value* given = parameter(root, "dynamic_date_formats")) {
      formats.clear();
      for (const json::Value& format : *given->asArray()) formats.push_back(format.text());
    }
    for (const std::string& text_format : formats) {
      const auto format = DateFormat::parse(text_format);
      if (!format || !format->recognises(text)) continue;
      field.type = FieldType::Date;
      if (text_format != kDefaultDateFormat) field.parameters = {{"format", text_format}};
      return field;
    }
  }
  field.type = FieldType::Text;
  FieldMapping keyword;
  keyword.type = FieldType::Keyword;
  keyword.parameters = {{"ignore_above", json::Value(kDynamicKeywordIgnoreAbove)}};
  field.fields.emplace("keyword", std::move(keyword));
  return field;
}

IndexedDocument indexDocument(const FieldMapping& mapping, std::string_view source,
                              const json::Value& document, const std::string& id,
                              const IndexingRules& rules) {
  IndexedDocument out;
  FieldMapping working = mapping;
  Walker walker(working, source, id, rules, out);
  if (!walker.document(*document.asObject())) {
    out.fields.clear();
    out.ignored.clear();
    return out;
  }
  if (walker.changed()) out.mapping = std::move(working);
  return out;
}

}  // namespace seatrelay::sandbox

/*
 * Decodes the four fields of an Eagle item from JSON. The table kFields pairs each key with a
 * reader for one member; the object form goes by key and the array form by position, so the
 * table's order is part of the accepted format. The first field that fails ends the decoding with
 * its error.
 */
#include "lodestow/eagle_item.h"

#include <array>
#include <utility>

#include "json/decode.h"

namespace vespolin::lodestow {
namespace {

using FieldReader = json::Decoded<bool> (*)(const json::Value&, EagleItem&);

// Instantiated once per field; the item is left untouched when Decode fails.
template <auto Member, auto Decode>
json::Decoded<bool> read_field(const json::Value& value, EagleItem& item) {
  auto decoded = Decode(value);
  if (!decoded) return std::move(decoded).error();
  item.*Member = std::move(decoded).value();
  return true;
}

// The fields in their order in the array form, with their keys in the object form.
constexpr std::array<std::pair<std::string_view, FieldReader>, 4> kFields{{
    {"name", read_field<&EagleItem::name, json::as_string>},
    {"ext", read_field<&EagleItem::ext, json::as_string>},
    {"tags", read_field<&EagleItem::tags, json::as_string_list>},
    {"isDeleted", read_field<&EagleItem::is_deleted, json::as_bool>},
}};

}  // namespace

json::Decoded<EagleItem> eagle_item_from_json(const json::Value& value) {
  EagleItem item;
  if (value.is_object()) {
    for (const auto& [key, read] : kFields) {
      auto member = value.find(std::string(key));
      if (member == value.end()) continue;
      if (auto field = read(*member, item); !field) return std::move(field).error();
    }
    return item;
  }
  if (value.is_array()) {
    // This check also keeps kFields[i] in bounds. A shorter array leaves the remaining fields at
    // their defaults: two values set name and ext only.
    if (value.size() > kFields.size()) {
      return json::DecodeError{
          "invalid length " + std::to_string(value.size()) + ", expected struct EagleItem with 4 elements", &value};
    }
    for (size_t i = 0; i < value.size(); ++i) {
      if (auto field = kFields[i].second(value[i], item); !field) return std::move(field).error();
    }
    return item;
  }
  return json::invalid_type(value, "struct EagleItem");
}

json::Decoded<EagleItem> parse_eagle_item(std::string_view text) {
  return json::decode_text(text, eagle_item_from_json);
}

}  // namespace vespolin::lodestow

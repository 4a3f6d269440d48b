/*
 * Converts items to JSON and decodes the kinds, sort orders, tag modes and filters that come in as
 * JSON. Name tables drive the enumerations through enum_from_json, and a table of small reader
 * functions drives the filter, whether it arrives as an object or as an array. Each filter reader
 * decodes one value and stores it by way of assign, and the first error stops the whole read.
 */
#include "model/item.h"

#include <array>

#include "json/decode.h"
#include "model/enum_names.h"

namespace vespolin::model {
namespace {

// Serves both directions, reading in item_kind_from_json and writing in kind_word.
// kind_from_stored spells the words out on its own, so a new kind has to be added there too or it
// reads back as Other.
constexpr std::array<std::pair<std::string_view, ItemKind>, 4> kKindNames{{
    {"note", ItemKind::Note},
    {"image", ItemKind::Image},
    {"document", ItemKind::Document},
    {"other", ItemKind::Other},
}};

constexpr std::array<std::pair<std::string_view, ItemSort>, 10> kSortNames{{
    {"importedDesc", ItemSort::ImportedDesc},
    {"importedAsc", ItemSort::ImportedAsc},
    {"modifiedDesc", ItemSort::ModifiedDesc},
    {"modifiedAsc", ItemSort::ModifiedAsc},
    {"createdDesc", ItemSort::CreatedDesc},
    {"createdAsc", ItemSort::CreatedAsc},
    {"nameAsc", ItemSort::NameAsc},
    {"nameDesc", ItemSort::NameDesc},
    {"sizeDesc", ItemSort::SizeDesc},
    {"sizeAsc", ItemSort::SizeAsc},
}};

constexpr std::array<std::pair<std::string_view, TagMode>, 2> kTagModeNames{{
    {"and", TagMode::And},
    {"or", TagMode::Or},
}};

template <class T>
json::Value optional_json(const std::optional<T>& value) {
  // Both arms are spelled as json::Value because the conditional operator needs one common type;
  // nullptr gives the JSON null.
  return value ? json::Value(*value) : json::Value(nullptr);
}

// The fields of ItemFilter in order: JSON key and how to read it into the filter.
using FieldReader = json::Decoded<bool> (*)(const json::Value&, ItemFilter&);

// Calls store only when decoding succeeded, so a refused value leaves its filter field untouched.
// The true it returns is just a success mark, which lets readers of different types share the
// FieldReader signature.
template <class T, class F>
json::Decoded<bool> assign(json::Decoded<T> decoded, F&& store) {
  if (!decoded) return std::move(decoded).error();
  store(std::move(decoded).value());
  return true;
}

json::Decoded<std::vector<ItemKind>> kinds_from_json(const json::Value& value) {
  if (!value.is_array()) return json::invalid_type(value, "a sequence");
  std::vector<ItemKind> kinds;
  // One bad element refuses the whole list. Duplicates and order are kept, and an empty array
  // gives an empty vector.
  for (const auto& element : value) {
    auto kind = item_kind_from_json(element);
    if (!kind) return std::move(kind).error();
    kinds.push_back(*kind);
  }
  return kinds;
}

// The position of an entry is its index in the array form, from text at 0 to ids at 11, so
// inserting or moving one changes what existing arrays mean. The count 12 is also written out in
// the length error of item_filter_from_json.
const std::array<std::pair<std::string_view, FieldReader>, 12> kFilterFields{{
    {"text",
     [](const json::Value& v, ItemFilter& f) {
       return assign(json::as_optional<std::string>(v, json::as_string), [&](auto x) { f.text = std::move(x); });
     }},
    {"tagIds",
     [](const json::Value& v, ItemFilter& f) {
       // Read without as_optional, so null is refused here, while ids further down accepts it.
       return assign(json::as_string_list(v), [&](auto x) { f.tag_ids = std::move(x); });
     }},
    {"tagMode", [](const json::Value& v,
                   ItemFilter& f) { return assign(tag_mode_from_json(v), [&](auto x) { f.tag_mode = x; }); }},
    {"untaggedOnly", [](const json::Value& v,
                        ItemFilter& f) { return assign(json::as_bool(v), [&](auto x) { f.untagged_only = x; }); }},
    {"kinds", [](const json::Value& v,
                 ItemFilter& f) { return assign(kinds_from_json(v), [&](auto x) { f.kinds = std::move(x); }); }},
    {"inTrash",
     [](const json::Value& v, ItemFilter& f) { return assign(json::as_bool(v), [&](auto x) { f.in_trash = x; }); }},
    {"hasLocation",
     [](const json::Value& v, ItemFilter& f) { return assign(json::as_bool(v), [&](auto x) { f.has_location = x; }); }},
    {"modifiedFrom",
     [](const json::Value& v, ItemFilter& f) {
       return assign(json::as_optional<int64_t>(v, json::as_i64), [&](auto x) { f.modified_from = x; });
     }},
    {"modifiedTo",
     [](const json::Value& v, ItemFilter& f) {
       return assign(json::as_optional<int64_t>(v, json::as_i64), [&](auto x) { f.modified_to = x; });
     }},
    {"createdFrom",
     [](const json::Value& v, ItemFilter& f) {
       return assign(json::as_optional<int64_t>(v, json::as_i64), [&](auto x) { f.created_from = x; });
     }},
    {"createdTo",
     [](const json::Value& v, ItemFilter& f) {
       return assign(json::as_optional<int64_t>(v, json::as_i64), [&](auto x) { f.created_to = x; });
     }},
    {"ids",
     [](const json::Value& v, ItemFilter& f) {
       // The optional keeps a null or absent list apart from an empty one, a difference the plain
       // vector of tag_ids cannot hold.
       return assign(json::as_optional<std::vector<std::string>>(v, json::as_string_list),
                     [&](auto x) { f.ids = std::move(x); });
     }},
}};

}  // namespace

std::string_view kind_word(ItemKind kind) {
  for (const auto& [word, k] : kKindNames) {
    if (k == kind) return word;
  }
  // Reached only by a value outside the four enumerators, such as a cast integer; it agrees with
  // the fallback of kind_from_stored.
  return "other";
}

// Cannot fail, unlike item_kind_from_json, which answers an unknown word with an error. Letter
// case counts: "Note" gives Other.
ItemKind kind_from_stored(std::string_view word) {
  if (word == "note") return ItemKind::Note;
  if (word == "image") return ItemKind::Image;
  if (word == "document") return ItemKind::Document;
  return ItemKind::Other;
}

json::Value to_json(const Item& item) {
  json::Value out = json::Value::object();
  out["id"] = item.id;
  out["displayName"] = item.display_name;
  out["fileName"] = item.file_name;
  out["ext"] = item.ext;
  // Sends the word, not the enumerator's number, so reordering ItemKind leaves the JSON unchanged.
  out["kind"] = std::string(kind_word(item.kind));
  out["size"] = item.size;
  out["excerpt"] = optional_json(item.excerpt);
  out["width"] = optional_json(item.width);
  out["height"] = optional_json(item.height);
  out["latitude"] = optional_json(item.latitude);
  out["longitude"] = optional_json(item.longitude);
  out["trashedAt"] = optional_json(item.trashed_at);
  out["importedAt"] = item.imported_at;
  out["modifiedAt"] = item.modified_at;
  out["createdAt"] = item.created_at;
  return out;
}

json::Decoded<ItemKind> item_kind_from_json(const json::Value& value) {
  return enum_from_json(value, kKindNames, "enum ItemKind");
}

json::Decoded<ItemSort> item_sort_from_json(const json::Value& value) {
  return enum_from_json(value, kSortNames, "enum ItemSort");
}

// A string "xor" fails with "unknown variant `xor`, expected one of `and` or `or`", built from the
// table; the text passed here appears only when the value is neither a string nor an object with
// one key.
json::Decoded<TagMode> tag_mode_from_json(const json::Value& value) {
  return enum_from_json(value, kTagModeNames, "enum TagMode");
}

json::Decoded<ItemFilter> item_filter_from_json(const json::Value& value) {
  ItemFilter filter;
  if (value.is_object()) {
    for (const auto& [key, reader] : kFilterFields) {
      auto member = value.find(std::string(key));
      // An absent key keeps the default from ItemFilter, so {} decodes to a filter equal to
      // ItemFilter{}.
      if (member == value.end()) continue;
      if (auto read = reader(*member, filter); !read) return std::move(read).error();
    }
    return filter;
  }
  if (value.is_array()) {
    // Guards the indexing below, where a thirteenth element would have no reader.
    if (value.size() > kFilterFields.size()) {
      return json::DecodeError{
          "invalid length " + std::to_string(value.size()) + ", expected struct ItemFilter with 12 elements", &value};
    }
    // Missing trailing elements keep their defaults, but earlier ones cannot be skipped: setting
    // inTrash at index 5 takes an array like [null, [], "and", false, [], true], where null works
    // for text only.
    for (size_t i = 0; i < value.size(); ++i) {
      if (auto read = kFilterFields[i].second(value[i], filter); !read) return std::move(read).error();
    }
    return filter;
  }
  return json::invalid_type(value, "struct ItemFilter");
}

json::Decoded<ItemFilter> item_filter_from_text(std::string_view text) {
  return json::decode_text(text, item_filter_from_json);
}

}  // namespace vespolin::model

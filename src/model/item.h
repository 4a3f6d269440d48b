// Items and the item query's records: Item, ItemKind, ItemSort, TagMode, ItemFilter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace vespolin::model {

enum class ItemKind { Note, Image, Document, Other };

// The stored and sent word of a kind: "note", "image", "document", "other".
std::string_view kind_word(ItemKind kind);
// Exactly "note", "image" or "document" give that kind; any other text gives Other.
ItemKind kind_from_stored(std::string_view word);

// One file or note of a library. memo and content_hash stay in the database.
struct Item {
  std::string id;
  std::string display_name;
  std::string file_name;
  std::string ext;
  ItemKind kind = ItemKind::Other;
  int64_t size = 0;
  std::optional<std::string> excerpt;
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<int64_t> trashed_at;
  int64_t imported_at = 0;
  int64_t modified_at = 0;
  int64_t created_at = 0;

  bool operator==(const Item&) const = default;
};

// The 15 keys of an Item, in order, with absent optional values as null.
json::Value to_json(const Item& item);

enum class ItemSort {
  ImportedDesc,
  ImportedAsc,
  ModifiedDesc,
  ModifiedAsc,
  CreatedDesc,
  CreatedAsc,
  NameAsc,
  NameDesc,
  SizeDesc,
  SizeAsc,
};

enum class TagMode { And, Or };

struct ItemFilter {
  std::optional<std::string> text;
  std::vector<std::string> tag_ids;
  TagMode tag_mode = TagMode::And;
  bool untagged_only = false;
  std::vector<ItemKind> kinds;
  bool in_trash = false;
  bool has_location = false;
  std::optional<int64_t> modified_from;
  std::optional<int64_t> modified_to;
  std::optional<int64_t> created_from;
  std::optional<int64_t> created_to;
  std::optional<std::vector<std::string>> ids;

  bool operator==(const ItemFilter&) const = default;
};

// Readers of the page's values (strict: exact names, null only for optional fields).
json::Decoded<ItemKind> item_kind_from_json(const json::Value& value);
json::Decoded<ItemSort> item_sort_from_json(const json::Value& value);
json::Decoded<TagMode> tag_mode_from_json(const json::Value& value);
json::Decoded<ItemFilter> item_filter_from_json(const json::Value& value);
// Reads an ItemFilter from JSON text: one value with only white space around it.
json::Decoded<ItemFilter> item_filter_from_text(std::string_view text);

}  // namespace vespolin::model

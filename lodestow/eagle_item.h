// What the importer takes from an Eagle item's metadata.json.
//
// Eagle writes many more keys than these four; they are passed over whatever
// they hold. The four themselves are read strictly: a key given twice, a null or
// a value of another type is refused rather than guessed at, so a damaged file is
// reported instead of silently imported without its tags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace vespolin::lodestow {

struct EagleItem {
  std::string name;               // the item's name; with `ext` it names the item's file
  std::string ext;                // the file's extension, without the dot
  std::vector<std::string> tags;  // tag names as Eagle shows them
  bool is_deleted = false;        // Eagle moved the item to its trash

  bool operator==(const EagleItem&) const = default;
};

// Reads an object ({"name", "ext", "tags", "isDeleted"}, each optional, other
// keys ignored) or an array of at most four values in that order.
json::Decoded<EagleItem> eagle_item_from_json(const json::Value& value);

// Parses metadata.json's text strictly and decodes it; the error names the
// fault (with line and column for text that is no JSON).
json::Decoded<EagleItem> parse_eagle_item(std::string_view text);

}  // namespace vespolin::lodestow

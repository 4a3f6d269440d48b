// Tags, tag groups and their counts, as stored and as sent to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json.h"

namespace vespolin::model {

struct Tag {
  std::string id;
  std::string name;
  std::optional<std::string> group_id;
  int64_t sort_order = 0;
  int64_t last_used_at = 0;  // 0 when never assigned

  bool operator==(const Tag&) const = default;
};

struct TagGroup {
  std::string id;
  std::string name;
  std::optional<std::string> color;  // "#RRGGBB"
  int64_t sort_order = 0;

  bool operator==(const TagGroup&) const = default;
};

// A tag with the number of items outside the trash that carry it.
struct TagWithCount {
  Tag tag;
  int64_t item_count = 0;

  bool operator==(const TagWithCount&) const = default;
};

// A tag id with the number of chosen items that carry it.
struct TagUsage {
  std::string tag_id;
  int64_t count = 0;

  bool operator==(const TagUsage&) const = default;
};

json::Value to_json(const Tag& tag);           // id, name, groupId, sortOrder, lastUsedAt
json::Value to_json(const TagGroup& group);    // id, name, color, sortOrder
json::Value to_json(const TagWithCount& tag);  // the Tag keys, then itemCount
json::Value to_json(const TagUsage& usage);    // tagId, count

}  // namespace vespolin::model

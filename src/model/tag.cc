/*
 * Builds the JSON objects for tags, tag groups and their counts. Absent optional text becomes null
 * instead of a missing key, so the set of keys never varies.
 */
#include "model/tag.h"

namespace vespolin::model {
namespace {

json::Value optional_text(const std::optional<std::string>& value) {
  return value ? json::Value(*value) : json::Value(nullptr);
}

}  // namespace

json::Value to_json(const Tag& tag) {
  json::Value out = json::Value::object();
  out["id"] = tag.id;
  out["name"] = tag.name;
  out["groupId"] = optional_text(tag.group_id);
  out["sortOrder"] = tag.sort_order;
  out["lastUsedAt"] = tag.last_used_at;
  return out;
}

json::Value to_json(const TagGroup& group) {
  json::Value out = json::Value::object();
  out["id"] = group.id;
  out["name"] = group.name;
  out["color"] = optional_text(group.color);
  out["sortOrder"] = group.sort_order;
  return out;
}

json::Value to_json(const TagWithCount& tag) {
  // Extends the plain Tag object, so a key added there appears here too, and itemCount sits beside
  // the tag's keys, not around them.
  json::Value out = to_json(tag.tag);
  out["itemCount"] = tag.item_count;
  return out;
}

json::Value to_json(const TagUsage& usage) {
  json::Value out = json::Value::object();
  out["tagId"] = usage.tag_id;
  out["count"] = usage.count;
  return out;
}

}  // namespace vespolin::model

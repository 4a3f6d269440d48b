// A saved filter: its ItemFilter kept as the JSON text the page sent, unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"

namespace vespolin::model {

struct SmartFilter {
  std::string id;
  std::string name;
  std::string query;  // JSON text of an ItemFilter; sent as a string, never as an object
  int64_t sort_order = 0;

  bool operator==(const SmartFilter&) const = default;
};

json::Value to_json(const SmartFilter& filter);  // id, name, query, sortOrder

}  // namespace vespolin::model

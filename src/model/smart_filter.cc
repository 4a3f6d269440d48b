/*
 * Builds a saved filter's JSON object; the query text goes in as a string, without being parsed.
 */
#include "model/smart_filter.h"

namespace vespolin::model {

json::Value to_json(const SmartFilter& filter) {
  json::Value out = json::Value::object();
  out["id"] = filter.id;
  out["name"] = filter.name;
  out["query"] = filter.query;
  out["sortOrder"] = filter.sort_order;
  return out;
}

}  // namespace vespolin::model

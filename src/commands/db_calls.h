// The shape of most catalogue commands: borrow the open library (with_library),
// run one service operation on its database, and reply with null or with the
// JSON form of what the operation gave.
#pragma once

#include <utility>
#include <vector>

#include "commands/command_table.h"
#include "json/json.h"

namespace vespolin::commands {

// A JSON array of each record's JSON form, in order.
template <class T>
json::Value json_list(const std::vector<T>& records) {
  json::Value list = json::Value::array();
  for (const auto& record : records) list.push_back(to_json(record));
  return list;
}

// Runs `change` (Db& -> Result<void>) on the open library's database; the reply is null.
template <class F>
Outcome change_db(Context& context, F&& change) {
  return with_library(context.state, [&](library::Library& library) -> Result<json::Value> {
    VESPOLIN_TRY(std::forward<F>(change)(library.db()));
    return json::Value();
  });
}

// Runs `read` (Db& -> Result<record or list of records>) on the open library's
// database; the reply is the JSON form of what it gives.
template <class F>
Outcome read_db(Context& context, F&& read) {
  return with_library(context.state, [&](library::Library& library) -> Result<json::Value> {
    VESPOLIN_TRY_ASSIGN(found, std::forward<F>(read)(library.db()));
    if constexpr (requires { found.begin(); }) {
      return json_list(found);
    } else {
      return to_json(found);
    }
  });
}

}  // namespace vespolin::commands

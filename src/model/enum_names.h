// Reading a unit-like enumeration from JSON: a string equal to one of its names,
// or an object with exactly that name as its one key and null as its value.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.h"

namespace vespolin::model {

template <class E, size_t N>
json::Decoded<E> enum_from_json(const json::Value& value, const std::array<std::pair<std::string_view, E>, N>& names,
                                std::string_view what) {
  auto allowed = [&] {
    std::string list;
    for (size_t i = 0; i < N; ++i) {
      if (i > 0) list += i + 1 == N ? " or " : ", ";
      list += "`" + std::string(names[i].first) + "`";
    }
    return list;
  };
  auto lookup = [&](const std::string& name) -> json::Decoded<E> {
    for (const auto& [word, e] : names) {
      if (word == name) return e;
    }
    return json::DecodeError{"unknown variant `" + name + "`, expected " + (N == 1 ? "" : "one of ") + allowed(),
                             &value};
  };
  if (value.is_string()) return lookup(value.get<std::string>());
  if (value.is_object() && value.size() == 1) {
    auto entry = value.begin();
    auto found = lookup(entry.key());
    if (!found) return found;
    if (!entry.value().is_null()) {
      return json::invalid_type(entry.value(), "unit variant");
    }
    return found;
  }
  return json::invalid_type(value, what);
}

}  // namespace vespolin::model

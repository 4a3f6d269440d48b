/*
 * Turns a parsed value into a plain C++ type, or into an error that carries the address of the
 * value at fault so that decode_text can add its position. The stored kind is tested before get,
 * which would convert silently between number kinds and throw on other mismatches.
 */
#include "json/decode.h"

namespace vespolin::json {

DecodeError invalid_type(const Value& found, std::string_view expected) {
  return {"invalid type: " + describe(found) + ", expected " + std::string(expected), &found};
}

Decoded<std::string> as_string(const Value& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

Decoded<bool> as_bool(const Value& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Decoded<int64_t> as_i64(const Value& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  // The reader stores an integer as unsigned only above INT64_MAX, but a value built in code may
  // hold a small one, so the range decides: 5 passes, 9223372036854775808 does not.
  if (value.is_number_unsigned()) {
    auto v = value.get<uint64_t>();
    if (v <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v);
    return DecodeError{"invalid value: integer `" + std::to_string(v) + "`, expected i64", &value};
  }
  return invalid_type(value, "i64");
}

Decoded<uint32_t> as_u32(const Value& value) {
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0)) {
    auto v = value.get<uint64_t>();
    if (v <= UINT32_MAX) return static_cast<uint32_t>(v);
  }
  // Reached by integers out of range, such as -1 or 4294967296; 1.0 is a float and gets the type
  // error below.
  if (value.is_number_integer()) {
    return DecodeError{"invalid value: integer `" + write(value) + "`, expected u32", &value};
  }
  return invalid_type(value, "u32");
}

Decoded<double> as_f64(const Value& value) {
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.get<double>();
}

Decoded<std::vector<std::string>> as_string_list(const Value& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    // The error points at the element, not the array, so the position is that of the culprit.
    if (!element.is_string()) return invalid_type(element, "a string");
    out.push_back(element.get<std::string>());
  }
  return out;
}

}  // namespace vespolin::json

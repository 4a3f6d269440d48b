// Typed decoding of parsed JSON values, with error texts that name what was
// found and what was expected ("invalid type: string \"5\", expected i64").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.h"

namespace vespolin::json {

// "invalid type: {found}, expected {expected}".
DecodeError invalid_type(const Value& found, std::string_view expected);

// Parses `text` strictly and decodes the value with `decode` (const Value& ->
// Decoded<T>). A decoding fault that names its value ends with the position of
// that value's last character, as the reader's own faults end with theirs.
template <class Decode>
auto decode_text(std::string_view text, Decode decode) -> decltype(decode(std::declval<const Value&>())) {
  auto parsed = parse(text);
  if (!parsed) return std::move(parsed).error();
  auto decoded = decode(*parsed);
  if (decoded || decoded.error().at == nullptr) return decoded;
  DecodeError fault = std::move(decoded).error();
  fault.message += end_position(text, *parsed, *fault.at);
  fault.at = nullptr;  // the tree it points into ends here
  return fault;
}

Decoded<std::string> as_string(const Value& value);
Decoded<bool> as_bool(const Value& value);
// An integer without fraction or exponent within the signed 64-bit range.
Decoded<int64_t> as_i64(const Value& value);
// An integer without fraction or exponent from 0 to 4,294,967,295.
Decoded<uint32_t> as_u32(const Value& value);
// Any number; integers are taken as the same value in floating point.
Decoded<double> as_f64(const Value& value);
// An array whose elements are all strings (empty allowed).
Decoded<std::vector<std::string>> as_string_list(const Value& value);

// Decodes an optional value: null gives none, anything else goes to `decode`.
template <class T, class F>
Decoded<std::optional<T>> as_optional(const Value& value, F decode) {
  if (value.is_null()) return std::optional<T>();
  auto decoded = decode(value);
  if (!decoded) return std::move(decoded).error();
  return std::optional<T>(std::move(decoded).value());
}

}  // namespace vespolin::json

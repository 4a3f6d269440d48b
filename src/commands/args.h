// Decoding of a command's arguments from the page's payload.
//
// The page sends a JSON object whose camelCase keys are the argument names. A
// command reads its arguments in the order it lists them and stops at the first
// that fails; the call is then answered with a Refusal, the plain text
//   invalid args `<key>` for command `<command>`: <reason>
// whose reason says that a required key is missing (also when the payload is not
// an object), that the call carried raw bytes instead of JSON, or what the JSON
// reader found wrong with the value. Keys a command does not read are ignored.
// An optional argument is none when its key is absent or null, or the payload is
// not an object; null for a required argument is a wrong value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/decode.h"
#include "json/json.h"
#include "model/item.h"
#include "platform/command_channel.h"
#include "result.h"

namespace vespolin::commands {

// The framework's plain-text answer to a call whose arguments cannot be decoded.
struct Refusal {
  std::string text;
};

template <class T>
using Arg = Result<T, Refusal>;

// The value type that a JSON reader `Decode` (const json::Value& -> json::Decoded<T>) gives.
template <class Decode>
using DecodedValue = std::decay_t<decltype(std::declval<std::invoke_result_t<Decode, const json::Value&>>().value())>;

class Args {
 public:
  // Both must outlive the Args.
  Args(std::string_view command, const platform::CommandPayload& payload) : command_(command), payload_(payload) {}

  Arg<std::string> required_text(std::string_view key) const { return required(key, json::as_string); }
  Arg<std::optional<std::string>> optional_text(std::string_view key) const { return optional(key, json::as_string); }
  Arg<std::vector<std::string>> required_text_list(std::string_view key) const {
    return required(key, json::as_string_list);
  }
  Arg<std::optional<std::vector<std::string>>> optional_text_list(std::string_view key) const {
    return optional(key, json::as_string_list);
  }
  // Any JSON number; an integer is taken as the same value in floating point.
  Arg<std::optional<double>> optional_number(std::string_view key) const { return optional(key, json::as_f64); }
  // A number without fraction or exponent within the signed 64-bit range.
  Arg<std::optional<int64_t>> optional_integer(std::string_view key) const { return optional(key, json::as_i64); }
  Arg<model::ItemFilter> item_filter(std::string_view key) const { return required(key, model::item_filter_from_json); }
  Arg<std::optional<model::ItemSort>> optional_item_sort(std::string_view key) const {
    return optional(key, model::item_sort_from_json);
  }

  // Any other record, read by its own JSON reader.
  template <class Decode>
  Arg<DecodedValue<Decode>> required(std::string_view key, Decode decode) const;
  template <class Decode>
  Arg<std::optional<DecodedValue<Decode>>> optional(std::string_view key, Decode decode) const;

 private:
  // The value under `key`: the value, none (absent, or the payload is not an
  // object), or the refusal of a bytes payload.
  Arg<const json::Value*> find(std::string_view key) const;
  Refusal refuse(std::string_view key, std::string_view reason) const;
  Refusal missing(std::string_view key) const;

  std::string_view command_;
  const platform::CommandPayload& payload_;
};

template <class Decode>
Arg<DecodedValue<Decode>> Args::required(std::string_view key, Decode decode) const {
  VESPOLIN_TRY_ASSIGN(value, find(key));
  if (value == nullptr) return missing(key);
  auto decoded = decode(*value);
  if (!decoded) return refuse(key, decoded.error().message);
  return std::move(decoded).value();
}

template <class Decode>
Arg<std::optional<DecodedValue<Decode>>> Args::optional(std::string_view key, Decode decode) const {
  VESPOLIN_TRY_ASSIGN(value, find(key));
  if (value == nullptr || value->is_null()) return std::optional<DecodedValue<Decode>>();
  auto decoded = decode(*value);
  if (!decoded) return refuse(key, decoded.error().message);
  return std::optional<DecodedValue<Decode>>(std::move(decoded).value());
}

}  // namespace vespolin::commands

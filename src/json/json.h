// Strict JSON reading and ordered writing.
//
// The reader accepts exactly one JSON value with only white space around it and
// refuses what the lenient parsers let through: a key given twice in one object,
// a leading byte-order mark, invalid UTF-8, lone surrogates. Integers (no fraction,
// no exponent) stay integers; everything else with a fraction or exponent is a float.
// Errors name what was wrong and where: "... at line L column C".
//
// The writer keeps the key order of the value and replaces invalid UTF-8 instead of
// throwing, so a hostile file name can never make a reply unwritable.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "result.h"

namespace vespolin::json {

using Value = nlohmann::ordered_json;

// A failure to read JSON text or to decode a value into a record.
struct DecodeError {
  std::string message;
  // The value a decoding fault was found in, when the decoder knows it; a
  // reader of text adds that value's position to the message (decode_text).
  // Points into the decoded tree: valid only while that lives.
  const nlohmann::ordered_json* at = nullptr;
};

template <class T>
using Decoded = Result<T, DecodeError>;

// Parses JSON text strictly (see above).
Decoded<Value> parse(std::string_view text);

// " at line L column C": where in `text`, the text `root` was parsed from, the
// value `target` (a value inside `root`) ends. Empty when `target` is not in it.
std::string end_position(std::string_view text, const Value& root, const Value& target);

// Writes a value compactly; invalid UTF-8 in strings is replaced by U+FFFD.
std::string write(const Value& value);

// Writes a value pretty-printed with an indentation of `indent` spaces.
std::string write_pretty(const Value& value, int indent);

// A short description of a value for error texts: `string "abc"`, `integer 5`, `null`, ...
std::string describe(const Value& value);

}  // namespace vespolin::json

/*
 * Writes import results as JSON and reads import options from it. One table of keys and member
 * pointers serves both accepted shapes, so its order decides what each array element means. Values
 * pass one by one through the same flag reader, and the first refusal ends the read with that
 * error instead of partly filled options.
 */
#include "model/import.h"

#include <array>
#include <utility>

#include "json/decode.h"

namespace vespolin::model {
namespace {

// The flags in their order in the array form, with their keys in the object form.
constexpr std::array<std::pair<std::string_view, bool ImportOptions::*>, 2> kOptionFields{{
    {"exifToModified", &ImportOptions::exif_to_modified},
    {"exifToCreated", &ImportOptions::exif_to_created},
}};

// The returned true only marks success; the flag itself is written through the member pointer, and
// stays as it was when the value is refused.
json::Decoded<bool> read_flag(const json::Value& value, ImportOptions& options, bool ImportOptions::*flag) {
  auto decoded = json::as_bool(value);
  if (!decoded) return std::move(decoded).error();
  options.*flag = *decoded;
  return true;
}

}  // namespace

json::Value to_json(const ImportResult& result) {
  json::Value imported = json::Value::array();
  for (const Item& item : result.imported) imported.push_back(to_json(item));
  json::Value skipped = json::Value::array();
  for (const SkippedFile& file : result.skipped) {
    json::Value entry = json::Value::object();
    entry["path"] = file.path;
    entry["reason"] = file.reason;
    skipped.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out["imported"] = std::move(imported);
  out["skipped"] = std::move(skipped);
  return out;
}

json::Decoded<ImportOptions> import_options_from_json(const json::Value& value) {
  ImportOptions options;
  if (value.is_object()) {
    // The walk follows the table, not the object, so with two bad values the error is the one for
    // exifToModified, wherever it stands in the object.
    for (const auto& [key, flag] : kOptionFields) {
      auto member = value.find(std::string(key));
      if (member == value.end()) continue;
      if (auto read = read_flag(*member, options, flag); !read) return std::move(read).error();
    }
    return options;
  }
  if (value.is_array()) {
    // Must come before the loop, which indexes kOptionFields by array position: a third element
    // would read past the table.
    if (value.size() > kOptionFields.size()) {
      return json::DecodeError{
          "invalid length " + std::to_string(value.size()) + ", expected struct ImportOptions with 2 elements", &value};
    }
    // Shorter arrays are fine: [true] sets exif_to_modified and leaves exif_to_created false.
    for (size_t i = 0; i < value.size(); ++i) {
      if (auto read = read_flag(value[i], options, kOptionFields[i].second); !read) return std::move(read).error();
    }
    return options;
  }
  return json::invalid_type(value, "struct ImportOptions");
}

}  // namespace vespolin::model

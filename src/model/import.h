// The records of an import: the options of a file import, and what an import
// gives back (ImportResult with its SkippedFile list), with their JSON forms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "model/item.h"

namespace vespolin::model {

// How an image's EXIF capture time dates the new item; both off by default.
struct ImportOptions {
  bool exif_to_modified = false;
  bool exif_to_created = false;

  bool operator==(const ImportOptions&) const = default;
};

// One source path that did not become an item.
struct SkippedFile {
  std::string path;    // the path as given, invalid UTF-8 replaced by U+FFFD
  std::string reason;  // the display text of the error that stopped it
  // The live item with the same content, when that is why the path was skipped;
  // for callers in the process only (the JSON form does not carry it).
  std::optional<std::string> duplicate_of;
};

// Every path of an import stands in exactly one of the lists, each in input order.
struct ImportResult {
  std::vector<Item> imported;
  std::vector<SkippedFile> skipped;
};

// {"imported": [Item...], "skipped": [{"path", "reason"}...]}, keys in this order.
json::Value to_json(const ImportResult& result);

// Reads {"exifToModified": bool, "exifToCreated": bool} (absent keys false, other
// keys ignored, null refused) or an array of at most two booleans in that order.
json::Decoded<ImportOptions> import_options_from_json(const json::Value& value);

}  // namespace vespolin::model

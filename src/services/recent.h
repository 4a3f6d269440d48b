// The list of recently opened libraries, kept in recent_libraries.json of the
// application's configuration folder.
//
// The file is a two-space indented JSON array of {"path", "name", "lastOpenedAt"}
// objects, newest first, with no line break after the closing bracket. Reading
// never fails: a missing, unreadable or invalid file is the empty list, and one
// bad entry empties the whole list. Every change is written to a temporary file
// in the same folder and renamed over the list, and the read-change-write of
// one change runs under a process-wide mutex, so a reader sees either the old
// list or the new one, and two changes never lose each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json/json.h"

namespace vespolin::services::recent {

// The list's file name inside the application's configuration folder.
inline constexpr std::string_view kListFileName = "recent_libraries.json";

// Entries kept after recording an open.
inline constexpr size_t kMaxEntries = 10;

struct RecentLibrary {
  std::string path;
  std::string name;
  int64_t last_opened_at = 0;

  bool operator==(const RecentLibrary&) const = default;
};

// {"path", "name", "lastOpenedAt"}, in this order.
json::Value to_json(const RecentLibrary& entry);
json::Value to_json(const std::vector<RecentLibrary>& entries);

// A library folder's path as the list and the page show it: the path as given
// (not made absolute, not normalised), invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& folder);

// The name shown for a library: the last component of the path, trailing slashes
// ignored, cut before its last full stop unless that full stop is its first
// character ("photos.vespolin" -> "photos", "a.b.vespolin" -> "a.b"). Empty when
// the path has no ordinary last component (the root, or ending in "..").
std::string library_name(const std::filesystem::path& folder);

// The list in `list_file`, in file order and unchanged; the empty list on any fault.
std::vector<RecentLibrary> load(const std::filesystem::path& list_file);

// Puts `folder` first with `now` as its time, drops older entries of the same path
// text (byte for byte), keeps kMaxEntries, and writes the list. Fails with
// AppError::Io when the folder or the file cannot be written.
Result<void> record(const std::filesystem::path& list_file, const std::filesystem::path& folder, int64_t now);

// Drops every entry whose path text equals `path` and returns the new list. When
// none matched it returns the list as read and writes nothing (a missing file
// stays missing, an invalid one untouched).
Result<std::vector<RecentLibrary>> remove(const std::filesystem::path& list_file, std::string_view path);

}  // namespace vespolin::services::recent

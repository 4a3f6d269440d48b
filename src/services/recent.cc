/*
 * Keeps the list by reading the whole JSON file, editing a vector in memory and replacing the
 * file. record and remove hold list_mutex across load, erase_path and write; load takes no lock
 * itself, since std::mutex is not recursive and both call it with the mutex held. The to_json
 * overloads produce the keys that entry_from_json looks up, so a key renamed on one side must be
 * renamed on the other.
 */
#include "services/recent.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "io/files.h"
#include "json/decode.h"
#include "text/path_names.h"
#include "text/text.h"

namespace vespolin::services::recent {
namespace {

// Serialises the read-change-write of the list within this process.
std::mutex& list_mutex() {
  static std::mutex instance;
  return instance;
}

// One element of the file: exactly the three keys (others skipped), each of its own type.
std::optional<RecentLibrary> entry_from_json(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  auto path = value.find("path");
  auto name = value.find("name");
  auto last_opened_at = value.find("lastOpenedAt");
  if (path == value.end() || name == value.end() || last_opened_at == value.end()) return std::nullopt;
  auto path_text = json::as_string(*path);
  auto name_text = json::as_string(*name);
  auto time = json::as_i64(*last_opened_at);
  if (!path_text || !name_text || !time) return std::nullopt;
  return RecentLibrary{*path_text, *name_text, *time};
}

std::vector<RecentLibrary> entries_from_text(std::string_view text) {
  auto value = json::parse(text);
  if (!value || !value->is_array()) return {};
  std::vector<RecentLibrary> entries;
  entries.reserve(value->size());
  for (const auto& element : *value) {
    auto entry = entry_from_json(element);
    // Entries already gathered are dropped too: a bad third element makes the result empty, not
    // two entries long.
    if (!entry) return {};
    entries.push_back(std::move(*entry));
  }
  return entries;
}

Result<void> write(const std::filesystem::path& list_file, const std::vector<RecentLibrary>& entries) {
  std::error_code error;
  // A folder that already exists leaves `error` clear, so repeated writes pass through here.
  std::filesystem::create_directories(list_file.parent_path(), error);
  if (error) return AppError::io(list_file.parent_path().string() + ": " + error.message());
  return io::Files::system().replace_file(list_file, json::write_pretty(to_json(entries), 2));
}

// Drops the entries whose path is `path`; returns how many went.
size_t erase_path(std::vector<RecentLibrary>& entries, std::string_view path) {
  return std::erase_if(entries, [&](const RecentLibrary& entry) { return entry.path == path; });
}

}  // namespace

json::Value to_json(const RecentLibrary& entry) {
  json::Value object = json::Value::object();
  object["path"] = entry.path;
  object["name"] = entry.name;
  object["lastOpenedAt"] = entry.last_opened_at;
  return object;
}

json::Value to_json(const std::vector<RecentLibrary>& entries) {
  json::Value array = json::Value::array();
  for (const auto& entry : entries) array.push_back(to_json(entry));
  return array;
}

std::string path_text(const std::filesystem::path& folder) { return text::to_valid_utf8(folder.native()); }

std::string library_name(const std::filesystem::path& folder) {
  auto name = text::path_names::file_name(folder.native());
  if (!name) return "";
  // The stem is cut from the native bytes and converted afterwards, so the replacement of invalid
  // bytes cannot shift the cut.
  return text::to_valid_utf8(text::path_names::file_stem(*name));
}

std::vector<RecentLibrary> load(const std::filesystem::path& list_file) {
  auto content = io::read_file(list_file);
  if (!content) return {};
  return entries_from_text(*content);
}

Result<void> record(const std::filesystem::path& list_file, const std::filesystem::path& folder, int64_t now) {
  // The path is converted before the comparison in erase_path, because the file holds converted
  // text; a native path with invalid UTF-8 would not match its own earlier entry.
  RecentLibrary entry{path_text(folder), library_name(folder), now};
  std::lock_guard guard(list_mutex());
  std::vector<RecentLibrary> entries = load(list_file);
  // Must come before the insert, which moves `entry` away and would put the new element among
  // those erased.
  erase_path(entries, entry.path);
  entries.insert(entries.begin(), std::move(entry));
  // Ten entries with a new path become eleven, and the last one goes. If the path was already
  // among the ten, erasing left nine, the insert makes ten and nothing is cut.
  if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);
  return write(list_file, entries);
}

Result<std::vector<RecentLibrary>> remove(const std::filesystem::path& list_file, std::string_view path) {
  std::lock_guard guard(list_mutex());
  std::vector<RecentLibrary> entries = load(list_file);
  if (erase_path(entries, path) == 0) return entries;
  // A failed write returns its error instead of the shortened vector, so the caller is not given a
  // list that was not saved.
  VESPOLIN_TRY(write(list_file, entries));
  return entries;
}

}  // namespace vespolin::services::recent

#include "services/library_service.h"

#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "platform/parallel.h"
#include "repository/item_maintenance.h"
#include "repository/items.h"
#include "services/item_folder.h"
#include "services/item_service/refresh.h"
#include "services/item_service/thumbnail.h"
#include "services/item_service/trash.h"
#include "services/note_service/text_rules.h"
#include "services/text_body.h"
#include "text/path_names.h"
#include "text/text.h"

namespace vespolin::services::library_service {
namespace {

using model::ThumbnailJob;
using repository::items::CheckEntry;
using IdSet = std::unordered_set<std::string_view>;

// Symbolic links are followed; a status that cannot be read counts as neither.
bool is_regular(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool is_directory_at(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// True for "x.pdf", "x.PDF", ...; the stored extension is not consulted, since
// the file's own name is what the thumbnail generator goes by.
bool has_pdf_extension(std::string_view file_name) {
  auto extension = text::path_names::file_extension(file_name);
  return extension && std::ranges::equal(*extension, std::string_view("pdf"),
                                         [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

// What looking at each listed item's file finds.
struct FileScan {
  std::vector<std::string> missing_ids;
  // Live pictures and PDFs without a current thumbnail that no job covers yet.
  std::vector<ThumbnailJob> jobs;
};

// What the file system says of one check row.
struct EntryFiles {
  std::optional<std::filesystem::path> file;  // none when it is not a regular file
  bool wants_thumbnail = false;               // a live picture or PDF without a current thumbnail
};

// A live picture or PDF wants a thumbnail when it has none, or when its
// thumbnail is marked as still to be made (`pending`).
EntryFiles look_at_files(const library::Library& library, const CheckEntry& entry, const IdSet& pending) {
  auto file = item_folder::find_file(library.root(), {entry.id, entry.trashed, entry.file_name, entry.ext, entry.size});
  if (!file || !is_regular(*file)) return {};
  if (entry.trashed || (entry.kind != model::ItemKind::Image && !has_pdf_extension(entry.file_name))) {
    return {std::move(*file), false};
  }
  auto thumbnail = library.thumb_path(entry.id);
  const bool wants_thumbnail = thumbnail && (pending.contains(entry.id) || !is_regular(*thumbnail));
  return {std::move(*file), wants_thumbnail};
}

FileScan scan_item_files(const library::Library& library, const std::vector<CheckEntry>& entries,
                         const IdSet& queued_ids) {
  const std::vector<std::string> pending_ids = item_service::pending_ids(library.root());
  const IdSet pending(pending_ids.begin(), pending_ids.end());
  // The status tests are the slow part on a large library: they run on every core.
  std::vector<EntryFiles> files(entries.size());
  platform::for_each_index(entries.size(), [&](size_t i) { files[i] = look_at_files(library, entries[i], pending); });
  FileScan scan;
  for (size_t i = 0; i < entries.size(); ++i) {
    const CheckEntry& entry = entries[i];
    if (!files[i].file) {
      scan.missing_ids.push_back(entry.id);
      continue;
    }
    if (!files[i].wants_thumbnail || queued_ids.contains(entry.id)) continue;
    auto thumbnail = library.thumb_path(entry.id);
    if (thumbnail) {
      scan.jobs.push_back(
          {entry.id, library.root(), entry.trashed, entry.file_name, entry.ext, entry.size, std::move(*thumbnail)});
    }
  }
  return scan;
}

Result<std::vector<MissingItem>> describe_missing(repository::Db& db, const std::vector<std::string>& ids) {
  return db.with([&](repository::Connection& connection) -> Result<std::vector<MissingItem>> {
    std::vector<MissingItem> missing;
    for (const std::string& id : ids) {
      VESPOLIN_TRY_ASSIGN(item, repository::items::get(connection, id));
      if (item) missing.push_back({item->id, item->display_name});
    }
    return missing;
  });
}

// Folders directly under files/ and trash/ whose name is no item id, as sorted
// path texts. A folder that cannot be listed adds nothing; plain files are no
// concern of the check.
std::vector<std::string> orphan_folders(const std::filesystem::path& root, const IdSet& known_ids) {
  std::vector<std::filesystem::path> unknown;
  for (std::string_view area : {library::kFilesFolder, library::kTrashFolder}) {
    std::error_code error;
    for (std::filesystem::directory_iterator entries(root / area, error), end; !error && entries != end;
         entries.increment(error)) {
      const std::filesystem::path& path = entries->path();
      if (!known_ids.contains(text::to_valid_utf8(path.filename().native()))) unknown.push_back(path);
    }
  }
  std::vector<char> is_folder(unknown.size());
  platform::for_each_index(unknown.size(), [&](size_t i) { is_folder[i] = is_directory_at(unknown[i]); });
  std::vector<std::string> orphans;
  for (size_t i = 0; i < unknown.size(); ++i) {
    if (is_folder[i]) orphans.push_back(text::to_valid_utf8(unknown[i].native()));
  }
  std::ranges::sort(orphans);
  return orphans;
}

// The index rows of every item: names, memo and, for editable text files, the
// file's text. Files are read without the Db lock.
Result<std::vector<repository::items::FtsEntry>> full_text_entries(library::Library& library) {
  VESPOLIN_TRY_ASSIGN(sources, library.db().with(repository::items::fts_sources));
  std::vector<std::string> bodies(sources.size());
  platform::for_each_index(sources.size(), [&](size_t i) {
    const repository::items::FtsSource& source = sources[i];
    if (!note_service::is_editable_extension(source.ext)) return;
    if (auto file = item_folder::find_file(library.root(),
                                           {source.id, source.trashed, source.file_name, source.ext, source.size})) {
      bodies[i] = text_body::read(*file);
    }
  });
  std::vector<repository::items::FtsEntry> entries;
  entries.reserve(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    repository::items::FtsSource& source = sources[i];
    entries.push_back({std::move(source.id), std::move(source.display_name), std::move(source.file_name),
                       std::move(source.memo), std::move(bodies[i])});
  }
  return entries;
}

}  // namespace

json::Value to_json(const CheckReport& report) {
  json::Value missing = json::Value::array();
  for (const MissingItem& item : report.missing) {
    json::Value entry = json::Value::object();
    entry["id"] = item.id;
    entry["displayName"] = item.display_name;
    missing.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out["missing"] = std::move(missing);
  out["orphanDirs"] = report.orphan_dirs;
  out["thumbsQueued"] = report.thumbs_queued;
  out["ftsRebuilt"] = report.fts_rebuilt;
  out["refreshed"] = report.refreshed;
  return out;
}

std::optional<ThumbnailJob> check_thumbnail_job(const library::Library& library, const model::Item& item) {
  if (item.trashed_at) return std::nullopt;
  return item_service::refresh_thumbnail_job(library, item);
}

Result<CheckResult> check(library::Library& library) {
  CheckResult result;
  library.remove_import_leftovers();
  item_service::finish_deletions(library);
  VESPOLIN_TRY_ASSIGN(refreshed, item_service::refresh_from_disk(library, std::nullopt));
  result.report.refreshed = refreshed.size();
  for (const model::Item& item : refreshed) {
    if (auto job = check_thumbnail_job(library, item)) result.jobs.push_back(std::move(*job));
  }

  VESPOLIN_TRY_ASSIGN(entries, library.db().with(repository::items::check_entries));
  FileScan scan;
  {
    IdSet queued_ids;  // views into result.jobs, which grows below
    for (const ThumbnailJob& job : result.jobs) queued_ids.insert(job.item_id);
    scan = scan_item_files(library, entries, queued_ids);
  }
  std::ranges::move(scan.jobs, std::back_inserter(result.jobs));
  IdSet known_ids;
  for (const CheckEntry& entry : entries) known_ids.insert(entry.id);
  result.report.orphan_dirs = orphan_folders(library.root(), known_ids);
  VESPOLIN_TRY_ASSIGN(fts_entries, full_text_entries(library));

  // A folder moved away while it was read was read in part where nothing is:
  // its items would be reported missing and their texts indexed empty.
  VESPOLIN_TRY(library.check_in_place());
  VESPOLIN_TRY_ASSIGN(missing, describe_missing(library.db(), scan.missing_ids));
  result.report.missing = std::move(missing);
  VESPOLIN_TRY(library.db().with_tx(
      [&](repository::Connection& connection) { return repository::items::rebuild_fts(connection, fts_entries); }));
  result.report.fts_rebuilt = fts_entries.size();
  result.report.thumbs_queued = result.jobs.size();
  return result;
}

}  // namespace vespolin::services::library_service

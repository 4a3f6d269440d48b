/*
 * Turns a thumbnail job into a WebP file on disk and keeps the marks that tell which jobs are
 * outstanding. make_thumbnail looks the item's file up afresh, renders it, writes the result,
 * checks the file again and takes the mark off last. pending_thumbnail_jobs runs the other way,
 * from mark names through the database rows back to jobs.
 */
#include "services/item_service/thumbnail.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "io/files.h"
#include "repository/item_maintenance.h"
#include "services/item_folder.h"
#include "thumbnail/generator.h"
#include "thumbnail/thumbnail_file.h"

namespace vespolin::services::item_service {
namespace {

std::filesystem::path pending_folder(const std::filesystem::path& root) {
  return root / library::kThumbsFolder / library::kPendingThumbsFolder;
}

// An id that fails the check yields an error instead of a path, so neither clear_pending nor
// mark_pending touches the disk for it.
Result<std::filesystem::path> pending_mark(const std::filesystem::path& root, std::string_view id) {
  VESPOLIN_TRY(library::check_path_component(id));
  return pending_folder(root) / std::string(id);
}

// Best effort: a mark that cannot be removed only leads to the thumbnail being made once more.
void clear_pending(const std::filesystem::path& root, std::string_view id) {
  if (auto mark = pending_mark(root, id)) {
    std::error_code ignored;
    std::filesystem::remove(*mark, ignored);
  }
}

Result<std::filesystem::path> find_item_file(const model::ThumbnailJob& job) {
  return item_folder::find_file(job.library_root, {job.item_id, job.trashed, job.file_name, job.ext, job.size});
}

// A failed lookup or status read counts as no file, and write_thumbnail then drops what it has
// just written.
bool item_file_exists(const model::ThumbnailJob& job) {
  auto file = find_item_file(job);
  std::error_code error;
  return file && std::filesystem::exists(*file, error);
}

std::optional<model::ThumbnailJob> thumbnail_job(const std::filesystem::path& root,
                                                 const repository::items::FileRecord& record) {
  if (!has_thumbnail(record.kind, record.ext)) return std::nullopt;
  auto thumbnail = library::thumb_path(root, record.id);
  if (!thumbnail) return std::nullopt;
  return model::ThumbnailJob{
      record.id, root, record.trashed, record.file_name, record.ext, record.size, std::move(thumbnail).value()};
}

}  // namespace

bool has_thumbnail(model::ItemKind kind, std::string_view ext) {
  return kind == model::ItemKind::Image || ext == "pdf";
}

Result<std::vector<uint8_t>> render_thumbnail(const model::ThumbnailJob& job) {
  VESPOLIN_TRY_ASSIGN(file, find_item_file(job));
  return thumbnail::render(file);
}

Result<bool> write_thumbnail(const model::ThumbnailJob& job, std::span<const uint8_t> webp) {
  VESPOLIN_TRY(thumbnail::write_thumbnail_file(job.thumbnail, webp));
  if (item_file_exists(job)) return true;
  std::error_code ignored;
  std::filesystem::remove(job.thumbnail, ignored);
  return false;
}

Result<bool> make_thumbnail(const model::ThumbnailJob& job) {
  auto webp = render_thumbnail(job);
  if (!webp) {
    clear_pending(job.library_root, job.item_id);
    return std::move(webp).error();
  }
  // A write error returns here, before the mark is cleared, so the job is found again later.
  VESPOLIN_TRY_ASSIGN(written, write_thumbnail(job, *webp));
  clear_pending(job.library_root, job.item_id);
  return written;
}

Result<void> mark_pending(const std::filesystem::path& root, std::string_view id) {
  VESPOLIN_TRY_ASSIGN(mark, pending_mark(root, id));
  // The folders of thumbnails only: a library moved meanwhile is not made again.
  std::error_code error;
  // create_directory makes one level and accepts a folder that exists, so thumbs/ must come before
  // the folder of marks; with `root` gone, this first call fails.
  std::filesystem::create_directory(mark.parent_path().parent_path(), error);
  if (!error) std::filesystem::create_directory(mark.parent_path(), error);
  if (error) return AppError::from_errno(error.value(), mark.parent_path().string());
  // A mark that is there already is as good as a new one.
  VESPOLIN_TRY(io::create_new_file(mark));
  return {};
}

Result<std::vector<model::ThumbnailJob>> pending_thumbnail_jobs(library::Library& library) {
  const std::vector<std::string> ids = pending_ids(library.root());
  std::vector<model::ThumbnailJob> jobs;
  VESPOLIN_TRY(library.db().with([&](repository::Connection& connection) -> Result<void> {
    for (const std::string& id : ids) {
      // A failed query returns here, so a mark is never taken off because of a database error.
      VESPOLIN_TRY_ASSIGN(record, repository::items::file_record(connection, id));
      std::optional<model::ThumbnailJob> job;
      if (record) job = thumbnail_job(library.root(), *record);
      if (job) {
        jobs.push_back(std::move(*job));
      } else {
        clear_pending(library.root(), id);
      }
    }
    return {};
  }));
  return jobs;
}

std::vector<std::string> pending_ids(const std::filesystem::path& root) {
  std::vector<std::string> ids;
  std::error_code error;
  // A missing folder sets `error` at once and gives an empty list; a failure part way keeps the
  // names read so far.
  for (std::filesystem::directory_iterator entries(pending_folder(root), error), end; !error && entries != end;
       entries.increment(error)) {
    ids.push_back(entries->path().filename().native());
  }
  // Directory iteration has no defined order; sorting makes the order of jobs repeatable.
  std::ranges::sort(ids);
  return ids;
}

}  // namespace vespolin::services::item_service

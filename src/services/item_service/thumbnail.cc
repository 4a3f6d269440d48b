#include "services/item_service/thumbnail.h"

#include <sys/stat.h>

#include <optional>
#include <system_error>

#include "library/library.h"
#include "platform/parallel.h"
#include "services/item_folder.h"
#include "thumbnail/generator.h"
#include "thumbnail/thumbnail_file.h"

namespace vespolin::services::item_service {
namespace {

// The modification time of the regular file at `path` (symbolic links followed);
// none for anything else or a status that cannot be read.
std::optional<timespec> modified_time(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return status.st_mtim;
}

// Whether the item file was changed after `made`; false when it cannot be read.
bool changed_after(const timespec& made, const std::filesystem::path& item_file) {
  auto changed = modified_time(item_file);
  return changed &&
         (made.tv_sec < changed->tv_sec || (made.tv_sec == changed->tv_sec && made.tv_nsec < changed->tv_nsec));
}

std::optional<model::ThumbnailJob> outdated_thumbnail_job(const std::filesystem::path& root,
                                                          const repository::items::FileRecord& record) {
  if (record.kind != model::ItemKind::Image && record.ext != "pdf") return std::nullopt;
  auto thumbnail = library::thumb_path(root, record.id);
  if (!thumbnail) return std::nullopt;
  // The thumbnail first: where there is none, the item's file is not looked for.
  auto made = modified_time(*thumbnail);
  if (!made) return std::nullopt;
  auto file = item_folder::find_file(root, item_folder::recorded_file(record));
  if (!file || !changed_after(*made, *file)) return std::nullopt;
  return model::ThumbnailJob{
      record.id, root, record.trashed, record.file_name, record.ext, record.size, std::move(thumbnail).value()};
}

Result<std::filesystem::path> find_item_file(const model::ThumbnailJob& job) {
  return item_folder::find_file(job.library_root, {job.item_id, job.trashed, job.file_name, job.ext, job.size});
}

bool item_file_exists(const model::ThumbnailJob& job) {
  auto file = find_item_file(job);
  std::error_code error;
  return file && std::filesystem::exists(*file, error);
}

}  // namespace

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

ThumbnailAge thumbnail_age(const std::filesystem::path& thumbnail, const std::filesystem::path& item_file) {
  auto made = modified_time(thumbnail);
  if (!made) return ThumbnailAge::Missing;
  return changed_after(*made, item_file) ? ThumbnailAge::Older : ThumbnailAge::Current;
}

std::vector<model::ThumbnailJob> outdated_thumbnail_jobs(const std::filesystem::path& root,
                                                         std::span<const repository::items::FileRecord> records) {
  std::vector<std::optional<model::ThumbnailJob>> found(records.size());
  platform::for_each_index(records.size(), [&](size_t i) { found[i] = outdated_thumbnail_job(root, records[i]); });
  std::vector<model::ThumbnailJob> jobs;
  for (std::optional<model::ThumbnailJob>& job : found) {
    if (job) jobs.push_back(std::move(*job));
  }
  return jobs;
}

}  // namespace vespolin::services::item_service

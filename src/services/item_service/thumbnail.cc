#include "services/item_service/thumbnail.h"

#include <filesystem>
#include <system_error>

#include "services/item_folder.h"
#include "thumbnail/generator.h"
#include "thumbnail/thumbnail_file.h"

namespace vespolin::services::item_service {
namespace {

Result<std::filesystem::path> find_item_file(const model::ThumbnailJob& job) {
  return item_folder::find_file(job.library_root, job.item_id, job.trashed, job.file_name);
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

}  // namespace vespolin::services::item_service

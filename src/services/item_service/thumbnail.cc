#include "services/item_service/thumbnail.h"

#include "repository/items.h"
#include "thumbnail/thumbnail_file.h"

namespace vespolin::services::item_service {

Result<bool> write_thumbnail(library::Library& library, const model::ThumbnailJob& job, std::span<const uint8_t> webp) {
  auto own_thumbnail = library.thumb_path(job.item_id);
  if (!own_thumbnail || *own_thumbnail != job.thumbnail) return false;
  VESPOLIN_TRY_ASSIGN(exists, library.db().with([&](repository::Connection& connection) {
    return repository::items::exists(connection, job.item_id);
  }));
  if (!exists) return false;
  VESPOLIN_TRY(thumbnail::write_thumbnail_file(job.thumbnail, webp));
  return true;
}

}  // namespace vespolin::services::item_service

#include "services/import_service/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "io/files.h"
#include "media/hashing.h"
#include "services/geo.h"
#include "text/lower_case.h"
#include "text/path_names.h"
#include "text/text.h"
#include "thumbnail/image_info.h"

namespace vespolin::services::import_source {
namespace {

namespace fs = std::filesystem;
using model::ItemKind;

constexpr std::array<std::string_view, 2> kNoteExtensions = {"md", "markdown"};
constexpr std::array<std::string_view, 10> kImageExtensions = {"png", "jpg",  "jpeg", "gif",  "svg",
                                                               "bmp", "webp", "avif", "heic", "tiff"};
constexpr std::array<std::string_view, 12> kDocumentExtensions = {"pdf",  "doc", "docx",  "xls",     "xlsx", "ppt",
                                                                  "pptx", "key", "pages", "numbers", "txt",  "csv"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::optional<int64_t> seconds_since_epoch(const struct statx& status, unsigned field,
                                           const struct statx_timestamp& time) {
  if ((status.stx_mask & field) == 0 || time.tv_sec < 0) return std::nullopt;
  return time.tv_sec;
}

// Type and times of the source, read once, following symbolic links.
Result<void> read_status(const fs::path& source, ExaminedSource& examined) {
  struct statx status {};
  constexpr unsigned kWanted = STATX_TYPE | STATX_MTIME | STATX_BTIME;
  if (::statx(AT_FDCWD, source.c_str(), AT_STATX_SYNC_AS_STAT, kWanted, &status) != 0) {
    return AppError::from_errno(errno, source.string());
  }
  const mode_t type = status.stx_mode & S_IFMT;
  if (type == S_IFDIR) return AppError::invalid_input("フォルダの取り込みは未対応です");
  // A FIFO, socket or device could block the reads below or never end.
  if (type != S_IFREG) return AppError::invalid_input("通常のファイル以外の取り込みは未対応です");
  examined.modified = seconds_since_epoch(status, STATX_MTIME, status.stx_mtime);
  examined.born = seconds_since_epoch(status, STATX_BTIME, status.stx_btime);
  return {};
}

// file_name, display_name, ext and kind from the source path's last component.
Result<void> name_item(const fs::path& source, model::Item& item) {
  auto name = text::path_names::file_name(source.native());
  if (!name) return AppError::invalid_input("ファイル名を取得できません");
  item.file_name = text::to_valid_utf8(*name);
  item.display_name = std::string(text::path_names::file_stem(item.file_name));
  item.ext = text::lower_case::to_lower(text::path_names::file_extension(item.file_name).value_or(""));
  item.kind = kind_for_extension(item.ext);
  return {};
}

// Size and position of an image, and its capture time when one counts (after
// 1970). The EXIF block is read once for the three values it gives.
void read_image_facts(const fs::path& file, ExaminedSource& examined) {
  model::Item& item = examined.item;
  const std::optional<geo::ExifRecord> exif = geo::read_exif(file);
  const uint16_t orientation = exif ? geo::orientation(*exif).value_or(1) : 1;
  if (auto size = thumbnail::image_info::read_size(file, item.ext, orientation)) {
    item.width = size->width;
    item.height = size->height;
  }
  if (!exif) return;
  if (auto position = geo::gps_position(*exif)) {
    item.latitude = position->latitude;
    item.longitude = position->longitude;
  }
  auto taken_at = geo::taken_at(*exif);
  if (taken_at && *taken_at > 0) examined.taken_at = taken_at;
}

}  // namespace

ItemKind kind_for_extension(std::string_view ext) {
  if (contains(kNoteExtensions, ext)) return ItemKind::Note;
  if (contains(kImageExtensions, ext)) return ItemKind::Image;
  if (contains(kDocumentExtensions, ext)) return ItemKind::Document;
  return ItemKind::Other;
}

Result<ExaminedSource> examine(const fs::path& source) {
  VESPOLIN_TRY(text::path_names::check_no_nul(source.native()));
  ExaminedSource examined;
  VESPOLIN_TRY(read_status(source, examined));
  VESPOLIN_TRY(name_item(source, examined.item));
  return examined;
}

Result<void> read_content(const fs::path& file, ExaminedSource& examined) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return AppError::from_errno(errno, file.string());
  examined.item.size = static_cast<int64_t>(status.st_size);
  VESPOLIN_TRY_ASSIGN(content_hash, media::hashing::blake3_file_hex(file));
  examined.content_hash = std::move(content_hash);
  if (examined.item.kind == ItemKind::Image) read_image_facts(file, examined);
  return {};
}

}  // namespace vespolin::services::import_source

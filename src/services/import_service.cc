#include "services/import_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "platform/files.h"
#include "repository/items.h"
#include "services/file_copy.h"
#include "services/geo.h"
#include "services/hashing.h"
#include "services/image_info.h"
#include "services/lower_case.h"
#include "services/note_service.h"
#include "services/path_names.h"
#include "services/text.h"
#include "ulid/ulid.h"

namespace vespolin::services::import_service {
namespace {

namespace fs = std::filesystem;
using model::Item;
using model::ItemKind;

constexpr std::array<std::string_view, 2> kNoteExtensions = {"md", "markdown"};
constexpr std::array<std::string_view, 10> kImageExtensions = {"png", "jpg", "jpeg", "gif", "svg",
                                                               "bmp", "webp", "avif", "heic", "tiff"};
constexpr std::array<std::string_view, 12> kDocumentExtensions = {
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "key", "pages", "numbers", "txt", "csv"};

template <size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::string_view listed : words) {
    if (listed == word) return true;
  }
  return false;
}

// What the source's metadata tells, read once, following symbolic links.
struct SourceStatus {
  mode_t type = 0;
  int64_t size = 0;
  std::optional<int64_t> modified;  // whole seconds, none before 1970
  std::optional<int64_t> born;      // whole seconds, none when unknown or before 1970
};

std::optional<int64_t> seconds_since_epoch(const struct statx& status, unsigned field,
                                           const struct statx_timestamp& time) {
  if ((status.stx_mask & field) == 0 || time.tv_sec < 0) return std::nullopt;
  return time.tv_sec;
}

Result<SourceStatus> read_status(const fs::path& source) {
  struct statx status {};
  constexpr unsigned kWanted = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
  if (::statx(AT_FDCWD, source.c_str(), AT_STATX_SYNC_AS_STAT, kWanted, &status) != 0) {
    return AppError::from_errno(errno, source.string());
  }
  return SourceStatus{static_cast<mode_t>(status.stx_mode & S_IFMT), static_cast<int64_t>(status.stx_size),
                      seconds_since_epoch(status, STATX_MTIME, status.stx_mtime),
                      seconds_since_epoch(status, STATX_BTIME, status.stx_btime)};
}

Result<void> check_is_regular_file(const SourceStatus& status) {
  if (status.type == S_IFDIR) return AppError::invalid_input("フォルダの取り込みは未対応です");
  // A FIFO, socket or device could block the reads below or never end.
  if (status.type != S_IFREG) return AppError::invalid_input("通常のファイル以外の取り込みは未対応です");
  return {};
}

// file_name, display_name, ext and kind from the source path's last component.
Result<void> name_item(Item& item, const fs::path& source) {
  auto name = path_names::file_name(source.native());
  if (!name) return AppError::invalid_input("ファイル名を取得できません");
  item.file_name = text::to_valid_utf8(*name);
  item.display_name = std::string(path_names::file_stem(item.file_name));
  item.ext = lower_case::to_lower(path_names::file_extension(item.file_name).value_or(""));
  item.kind = kind_for_extension(item.ext);
  return {};
}

Result<void> check_not_duplicate(library::Library& library, const std::string& content_hash) {
  VESPOLIN_TRY_ASSIGN(found, library.db().with([&](repository::Connection& connection) {
    return repository::items::find_by_hash(connection, content_hash);
  }));
  if (found) return AppError::library(format_message("同じ内容のファイルが既にあります (id: {})", {*found}));
  return {};
}

// Size and position of an image; its capture time when one counts (after 1970).
std::optional<int64_t> read_image_facts(Item& item, const fs::path& source) {
  if (auto size = image_info::read_size(source, item.ext)) {
    item.width = size->width;
    item.height = size->height;
  }
  if (auto position = geo::read_gps(source)) {
    item.latitude = position->latitude;
    item.longitude = position->longitude;
  }
  auto taken_at = geo::read_taken_at(source);
  if (taken_at && *taken_at > 0) return taken_at;
  return std::nullopt;
}

bool has_text(const Item& item) {
  return item.kind == ItemKind::Note || note_service::is_editable_extension(item.ext);
}

// The length of `bytes` without a last character that was cut short.
size_t whole_characters(std::string_view bytes) {
  const size_t end = bytes.size();
  for (size_t back = 1; back <= 4 && back <= end; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[end - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? end - back : end;
  }
  return end;
}

// The text of a file for its excerpt and full-text body: its first
// kMaxTextBytes bytes as UTF-8; the empty text when it cannot be read or is not
// UTF-8.
std::string read_text(const fs::path& source) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[1 << 16];
  bool complete = false;
  while (bytes.size() < kMaxTextBytes) {
    ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, kMaxTextBytes - bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    if (count == 0) {
      complete = true;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
  const bool failed = !complete && bytes.size() < kMaxTextBytes;
  ::close(fd);
  if (failed) return {};
  if (!complete) bytes.resize(whole_characters(bytes));
  if (!platform::is_valid_utf8(bytes)) return {};
  return bytes;
}

// modified_at and created_at by the capture time and the two options.
void date_item(Item& item, const SourceStatus& status, std::optional<int64_t> taken_at,
               model::ImportOptions options) {
  const int64_t file_modified = status.modified.value_or(item.imported_at);
  item.modified_at = options.exif_to_modified && taken_at ? *taken_at : file_modified;
  if (options.exif_to_created && taken_at) {
    item.created_at = *taken_at;
  } else {
    item.created_at = status.born.value_or(item.modified_at);
  }
}

// Copies the source into the item's new folder, dated modified_at. Returns the folder.
Result<fs::path> store_copy(const library::Library& library, const fs::path& source, const Item& item) {
  VESPOLIN_TRY_ASSIGN(target, library.item_file(item.id, false, item.file_name));
  fs::path folder = target.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return AppError::io(folder.string() + ": " + error.message());
  if (auto copied = file_copy::copy_to_new_file(source, target); !copied) {
    fs::remove_all(folder, error);
    return std::move(copied).error();
  }
  // The date is a convenience for other programs; the item records it anyway.
  (void)file_copy::set_file_mtime(target, item.modified_at);
  return folder;
}

Result<void> record_item(library::Library& library, const Item& item, const std::string& content_hash,
                         const std::string& body, const std::vector<std::string>& tag_ids) {
  return library.db().with_tx([&](repository::Connection& connection) -> Result<void> {
    VESPOLIN_TRY(repository::items::insert(connection, item, content_hash, body));
    return repository::items::add_tags(connection, item.id, tag_ids);
  });
}

}  // namespace

ItemKind kind_for_extension(std::string_view ext) {
  if (contains(kNoteExtensions, ext)) return ItemKind::Note;
  if (contains(kImageExtensions, ext)) return ItemKind::Image;
  if (contains(kDocumentExtensions, ext)) return ItemKind::Document;
  return ItemKind::Other;
}

Result<Item> import_one(library::Library& library, const fs::path& source, const std::vector<std::string>& tag_ids,
                        model::ImportOptions options) {
  // The system would read such a path only up to the NUL: another file.
  if (source.native().find('\0') != std::string::npos) {
    return AppError::invalid_input("パスに NUL 文字が含まれています");
  }
  VESPOLIN_TRY_ASSIGN(status, read_status(source));
  VESPOLIN_TRY(check_is_regular_file(status));
  Item item;
  VESPOLIN_TRY(name_item(item, source));
  item.size = status.size;
  VESPOLIN_TRY_ASSIGN(content_hash, hashing::blake3_file_hex(source));
  VESPOLIN_TRY(check_not_duplicate(library, content_hash));

  const std::optional<int64_t> taken_at =
      item.kind == ItemKind::Image ? read_image_facts(item, source) : std::nullopt;
  std::optional<std::string> text;
  if (has_text(item)) text = read_text(source);
  item.imported_at = library::now_epoch();
  date_item(item, status, taken_at, options);
  item.id = ulid::generate();
  if (text) item.excerpt = note_service::make_excerpt(*text);

  VESPOLIN_TRY_ASSIGN(folder, store_copy(library, source, item));
  if (auto recorded = record_item(library, item, content_hash, text.value_or(""), tag_ids); !recorded) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return std::move(recorded).error();
  }
  return item;
}

model::ImportResult import_files(library::Library& library, const std::vector<fs::path>& sources,
                                 const std::vector<std::string>& tag_ids, model::ImportOptions options) {
  model::ImportResult result;
  for (const fs::path& source : sources) {
    auto imported = import_one(library, source, tag_ids, options);
    if (imported) {
      result.imported.push_back(std::move(imported).value());
    } else {
      result.skipped.push_back({text::to_valid_utf8(source.native()), imported.error().display()});
    }
  }
  return result;
}

std::optional<commands::ThumbnailJob> import_thumbnail_job(const library::Library& library, const Item& item) {
  if (item.kind != ItemKind::Image && item.ext != "pdf") return std::nullopt;
  auto source = library.item_file(item.id, false, item.file_name);
  auto thumbnail = library.thumb_path(item.id);
  // Both hold for every imported item: its id and file name were checked when it was stored.
  if (!source || !thumbnail) return std::nullopt;
  return commands::ThumbnailJob{item.id, std::move(source).value(), std::move(thumbnail).value()};
}

}  // namespace vespolin::services::import_service

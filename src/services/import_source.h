// The part of a file import that reads only the source file: its type, names,
// size, times, content hash and image facts, and its text. Nothing here touches
// a library, so an import examines the sources ahead of the file it is storing,
// on threads of its own (ReadAhead).
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "model/item.h"
#include "platform/thread_pool.h"

namespace vespolin::services::import_source {

// The most bytes of a text file read for its excerpt and full-text body: the
// text of a longer file (a huge log) is its first 32 MiB, cut before a
// character that does not fit whole.
inline constexpr size_t kMaxTextBytes = size_t{32} << 20;

// What a source file tells about the item it would become.
struct ExaminedSource {
  // file_name, display_name, ext, kind, size; width, height, latitude and
  // longitude for images. Id, excerpt and times are the import's to set.
  model::Item item;
  std::string content_hash;             // BLAKE3, 64 lower-case hex digits
  std::optional<int64_t> modified;      // whole seconds; none when unknown or before 1970
  std::optional<int64_t> born;          // the same, for the birth time
  std::optional<int64_t> taken_at;      // an image's EXIF capture time, when after 1970
};

// The kind an item of the lower-case extension `ext` gets.
model::ItemKind kind_for_extension(std::string_view ext);

// Examines the file at `source` (symbolic links followed). Errors:
//   InvalidInput "パスに NUL 文字が含まれています"             a path the system cannot name
//   Io                                                         unreadable metadata or content
//   InvalidInput "フォルダの取り込みは未対応です"              a folder
//   InvalidInput "通常のファイル以外の取り込みは未対応です"    a FIFO, socket or device
//   InvalidInput "ファイル名を取得できません"                  no file name ("/", "..")
Result<ExaminedSource> examine(const std::filesystem::path& source);

// The file's first kMaxTextBytes bytes as UTF-8 text; the empty text when it
// cannot be read or is not UTF-8.
std::string read_text(const std::filesystem::path& source);

// Examines a list of sources in order on a few threads, keeping a small window
// of results ready ahead of the caller, who takes them one by one with next().
// The sources must outlive the object.
class ReadAhead {
 public:
  explicit ReadAhead(const std::vector<std::filesystem::path>& sources);
  // The examination of the next source in list order; call once per source.
  Result<ExaminedSource> next();

 private:
  void start_more();

  const std::vector<std::filesystem::path>& sources_;
  size_t started_ = 0;
  std::deque<std::future<Result<ExaminedSource>>> pending_;
  // Declared last: destroyed first, finishing the examinations still running.
  std::unique_ptr<platform::ThreadPool> pool_;
};

}  // namespace vespolin::services::import_source

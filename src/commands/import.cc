#include "commands/import.h"

#include <ctime>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "commands/png_encoder.h"
#include "commands/thumbnail_jobs.h"
#include "model/import.h"
#include "net/download.h"
#include "services/import_service/import.h"
#include "services/note_service/text_rules.h"
#include "services/temporary_file.h"

namespace vespolin::commands {
namespace import {
namespace {

using services::temporary_file::TemporaryFile;
using vespolin::library::Library;

constexpr std::string_view kLogTarget = "commands::items";
constexpr std::string_view kTaskFailed = "取り込みタスクが失敗しました: {}";
constexpr std::string_view kDownloadFolderPrefix = "vespolin-dl-";
constexpr std::string_view kPasteFolderPrefix = "vespolin-paste-";

// What an import task hands back to its command.
struct Imported {
  model::ImportResult result;
  std::vector<model::ThumbnailJob> jobs;
};

// The import's result with the thumbnail jobs of its new items. An import that
// the move of the library's folder cut short fails with the move's error: what it
// imported before is in the moved library, whose paths the jobs do not have,
// and the rest was not imported.
Result<Imported> with_thumbnail_jobs(const Library& library, model::ImportResult result) {
  VESPOLIN_TRY(library.check_in_place());
  std::vector<model::ThumbnailJob> jobs;
  for (const model::Item& item : result.imported) {
    if (auto job = services::import_service::import_thumbnail_job(library, item)) jobs.push_back(std::move(*job));
  }
  return Imported{std::move(result), std::move(jobs)};
}

// Replies the import's result once its thumbnails have been handed to the background.
Outcome reply(Context& context, Result<Imported> imported) {
  if (!imported) return std::move(imported).error();
  spawn_thumbnail_jobs(context.state, context.pool, context.events, std::move(imported->jobs),
                       {kThumbnailSkipped, kLogTarget});
  return model::to_json(imported->result);
}

Outcome items_import(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(paths, args.required_text_list("paths"));
  VESPOLIN_TRY_ASSIGN(tags, args.optional_text_list("tags"));
  VESPOLIN_TRY_ASSIGN(options, args.optional("options", model::import_options_from_json));
  const std::vector<std::filesystem::path> sources(paths.begin(), paths.end());
  return reply(context, with_library(context.state, [&](Library& library) -> Result<Imported> {
                 return with_thumbnail_jobs(library, services::import_service::import_files(
                                                         library, sources, tags.value_or(std::vector<std::string>()),
                                                         options.value_or(model::ImportOptions())));
               }));
}

// "貼り付け <local time>.png", the local time as "%Y-%m-%d %H.%M.%S".
std::string paste_file_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M.%S", &local);
  return format_message("貼り付け {}.png", {stamp});
}

// The clipboard's pixels: at least width × height × 4 bytes, counted without overflow.
Result<void> check_pixels(const platform::ClipboardImage& image) {
  uint64_t needed = 0;
  if (__builtin_mul_overflow(uint64_t{image.width} * 4, uint64_t{image.height}, &needed) ||
      needed > image.pixels.size()) {
    return AppError::invalid_input("クリップボード画像のデータが不正です");
  }
  return {};
}

Result<TemporaryFile> write_paste_file(const platform::ClipboardImage& image) {
  auto failed = [](std::string_view reason) {
    return AppError::library(format_message("クリップボード画像の書き出しに失敗: {}", {reason}));
  };
  auto png = encode_png({image.width, image.height}, std::span<const uint8_t>(image.pixels));
  if (!png) return failed(png.error());
  const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
  auto written = TemporaryFile::write(kPasteFolderPrefix, paste_file_name(), bytes);
  if (!written) return failed(written.error().detail());
  return std::move(written).value();
}

Outcome items_import_clipboard(Context& context, const Args&) {
  // Read before the library slot is taken: the desktop may take its time.
  auto image = context.clipboard.read_image();
  if (!image) return AppError::invalid_input("クリップボードに画像がありません");
  return reply(context, with_library(context.state, [&](Library& library) -> Result<Imported> {
                 VESPOLIN_TRY(check_pixels(*image));
                 VESPOLIN_TRY_ASSIGN(paste, write_paste_file(*image));
                 return with_thumbnail_jobs(library,
                                            services::import_service::import_files(library, {paste.file()}, {}, {}));
               }));
}

Outcome items_import_url(Context& context, const Args& args) {
  VESPOLIN_TRY_ASSIGN(url, args.required_text("url"));
  VESPOLIN_TRY(net::download::check_url_scheme(url));
  VESPOLIN_TRY_ASSIGN(download, net::download::download_url(url));
  return reply(
      context, with_library(context.state, [&](Library& library) -> Result<Imported> {
        VESPOLIN_TRY_ASSIGN(
            file, TemporaryFile::write(kDownloadFolderPrefix,
                                       services::note_service::sanitize_file_name(download.file_name), download.body));
        return with_thumbnail_jobs(library, services::import_service::import_files(library, {file.file()}, {}, {}));
      }));
}

}  // namespace
}  // namespace import

void register_import_commands(CommandTable& table) {
  table.add_async("items_import", std::string(import::kTaskFailed), import::items_import);
  table.add_async("items_import_clipboard", std::string(import::kTaskFailed), import::items_import_clipboard);
  table.add_async("items_import_url", std::string(import::kTaskFailed), import::items_import_url);
}

}  // namespace vespolin::commands

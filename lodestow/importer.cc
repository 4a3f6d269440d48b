#include "lodestow/importer.h"

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>

#include "error.h"
#include "services/backfill.h"
#include "services/import_service/import.h"
#include "services/item_service/trash.h"
#include "text/text.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kProgressEvery = 200;
// Folders whose files go to one import call, as many as it takes into one transaction.
constexpr size_t kFoldersPerGroup = services::import_service::kFilesPerTransaction;

// Names and messages carry outside text (folder names, tags, the JSON reader's
// quotes of it): shown on one line, so that each message stays one line.
std::string shown(std::string_view text) { return text::to_one_line(text); }

// Follows symbolic links; false also when the status cannot be read.
bool is_directory_at(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// "<id>.info": a full stop that is not the first character, and exactly "info" after the last one.
bool has_info_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "info";
}

std::string counter_values(std::string_view pattern, const MigrationCounters& c) {
  const std::string values[] = {std::to_string(c.scanned),      std::to_string(c.imported),
                                std::to_string(c.tag_merged),   std::to_string(c.deleted_skipped),
                                std::to_string(c.file_missing), std::to_string(c.errors)};
  return format_message(pattern, {values[0], values[1], values[2], values[3], values[4], values[5]});
}

// Opens the target library for the walk. This run is its only user in this
// process, so what an earlier run cut short can go, and a deletion the desktop
// program did not finish is finished before an import could merge into an item
// on its way out; and the one-time backfills run before items are added, so
// that the desktop program finds nothing left to backfill (on a new catalogue
// they only mark themselves done).
Result<library::Library> open_target(const fs::path& folder) {
  VESPOLIN_TRY_ASSIGN(target, library::Library::open(folder));
  target.remove_import_leftovers();
  services::item_service::finish_deletions(target);
  VESPOLIN_TRY(services::backfill::run_pending(target));
  return target;
}

}  // namespace

Result<WalkOutcome, std::error_code> migrate_images(library::Library& library, const fs::path& images,
                                                    std::ostream& err, const StopRequested& stop_requested) {
  std::error_code error;
  fs::directory_iterator entries(images, error);
  if (error) return error;

  WalkOutcome outcome;
  MigrationCounters& counters = outcome.counters;
  TagIdsByName tag_ids_by_name;
  MigrationGroup group(library, tag_ids_by_name, counters);
  const MigrationGroup::Report report = [&](const fs::path& folder, const Message& migrated) {
    counters.scanned += 1;
    if (!migrated) {
      counters.errors += 1;
      err << "エラー " << shown(folder.native()) << ": " << shown(migrated.error()) << '\n';
    }
    if (counters.scanned % kProgressEvery == 0) {
      err << counter_values("... {} 件走査 (取込 {} / 合流 {} / 削除除外 {} / 欠損 {} / エラー {})", counters) << '\n';
    }
  };
  // Folders are migrated as the listing yields them, a small group at a time,
  // never all collected first. A listing error ends the walk like its end: the
  // system cannot go past it.
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    if (stop_requested()) break;
    const fs::path& folder = entries->path();
    if (!has_info_extension(folder.filename().native()) || !is_directory_at(folder)) continue;
    group.add(folder);
    if (group.size() == kFoldersPerGroup) group.flush(report);
  }
  // The folders taken before a stop are finished, as a single one would be.
  group.flush(report);
  // Also a request during the last folder: the run did not end as asked.
  outcome.stopped = stop_requested();
  return outcome;
}

int run(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
        const StopRequested& stop_requested) {
  if (arguments.size() != 2) {
    err << "使い方: lodestow <Eagle.library> <target.vespolin>\n";
    return kExitUsage;
  }
  const fs::path eagle_folder = arguments[0];
  const fs::path target_folder = arguments[1];
  const fs::path images = eagle_folder / "images";
  if (!is_directory_at(images)) {
    err << "Eagle ライブラリではないようです (images/ がありません): " << shown(eagle_folder.native()) << '\n';
    return kExitFailed;
  }
  auto target = open_target(target_folder);
  if (!target) {
    err << "Vespolin ライブラリを開けません (" << shown(target_folder.native())
        << "): " << shown(target.error().display()) << '\n';
    return kExitFailed;
  }
  // `target` closes (database, then .lock) whenever this function returns.
  auto walked = migrate_images(*target, images, err, stop_requested);
  if (!walked) {
    err << "images/ を読めません: " << walked.error().message() << '\n';
    return kExitFailed;
  }
  if (walked->stopped) return kExitStopped;
  out << counter_values("完了: 走査 {} / 取込 {} / タグ合流 {} / 削除除外 {} / 実体欠損 {} / エラー {}",
                        walked->counters)
      << '\n';
  out << "サムネイルはアプリの「整合性チェック」で再生成してください。\n";
  return kExitDone;
}

int run_reporting_exceptions(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                             const StopRequested& stop_requested) {
  try {
    return run(arguments, out, err, stop_requested);
  } catch (const std::exception& error) {
    err << "予期しないエラー: " << shown(error.what()) << '\n';
    return kExitFailed;
  }
}

}  // namespace vespolin::lodestow

/*
 * Turns Eagle item folders into library items in two phases. Adding a folder reads its metadata,
 * picks its file and resolves its tags, or settles it early with a message or a counter. Flushing
 * imports the files of the unsettled folders in one call, then walks the folders again and pairs
 * each unsettled one with the next outcome. The tag map and the counters belong to the caller and
 * outlive the group, so a later group can reuse tag ids already looked up.
 */
#include "lodestow/migration.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "io/files.h"
#include "lodestow/eagle_item.h"
#include "lodestow/item_file.h"
#include "media/hashing.h"
#include "services/import_service/import.h"
#include "services/tag_service.h"
#include "text/text.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;

// Far above any real metadata.json; a bound on what a hostile one can make the program hold.
constexpr size_t kMaxMetadataBytes = size_t{16} << 20;

Result<EagleItem, std::string> read_metadata(const fs::path& item_folder) {
  auto text = io::read_text_file(item_folder / "metadata.json", kMaxMetadataBytes);
  if (!text) return fail("metadata 読み込み: " + text.error().detail());
  auto item = parse_eagle_item(*text);
  if (!item) return fail("metadata 解析: " + item.error().message);
  return std::move(item).value();
}

// The ids of the item's tags in order of first appearance, each once. Only names
// not met before in this run reach the database.
Result<std::vector<std::string>, std::string> collect_tag_ids(library::Library& library,
                                                              const std::vector<std::string>& names,
                                                              TagIdsByName& tag_ids_by_name) {
  std::vector<std::string> ids;
  for (const std::string& raw_name : names) {
    std::string name(text::trim_white_space(raw_name));
    if (name.empty()) continue;
    auto known = tag_ids_by_name.find(name);
    if (known == tag_ids_by_name.end()) {
      auto tag = services::tag_service::get_or_create(library.db(), name);
      if (!tag) return fail("タグ '" + name + "': " + tag.error().display());
      known = tag_ids_by_name.emplace(name, tag->id).first;
    }
    // Compared by id after trimming: the names "red", " red " and "" give one id.
    if (std::find(ids.begin(), ids.end(), known->second) == ids.end()) ids.push_back(known->second);
  }
  return ids;
}

}  // namespace

void MigrationGroup::add(const fs::path& item_folder) {
  // Appended before anything can fail, so that a folder that cannot be read is still reported at
  // the flush.
  Folder& folder = folders_.emplace_back();
  folder.path = item_folder;
  auto item = read_metadata(item_folder);
  if (!item) {
    folder.settled = std::move(item).error();
    return;
  }
  if (item->is_deleted) {
    // A settled success is not the same as an empty `settled`, which means that the folder waits
    // for its import.
    folder.settled = Message{};
    folder.counter = &MigrationCounters::deleted_skipped;
    return;
  }
  auto file = choose_item_file(item_folder, *item);
  if (!file) {
    folder.settled = Message{};
    folder.counter = &MigrationCounters::file_missing;
    return;
  }
  // Tags come after the trash and file checks, so a folder settled by those creates none in the
  // database.
  auto tag_ids = collect_tag_ids(library_, item->tags, tag_ids_by_name_);
  if (!tag_ids) {
    folder.settled = std::move(tag_ids).error();
    return;
  }
  folder.file = std::move(*file);
  folder.tag_ids = std::move(tag_ids).value();
}

void MigrationGroup::flush(const Report& report) {
  std::vector<fs::path> files;
  std::vector<std::vector<std::string>> tag_ids;
  // `files` and `tag_ids` stay parallel: both leave out the settled folders.
  for (const Folder& folder : folders_) {
    if (folder.settled) continue;
    files.push_back(folder.file);
    tag_ids.push_back(folder.tag_ids);
  }
  const std::vector<services::import_service::FileOutcome> outcomes =
      services::import_service::import_tagged_files(library_, files, tag_ids, {});
  std::unordered_map<std::string, size_t> imported_at;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    if (const auto* item = std::get_if<model::Item>(&outcomes[i])) imported_at.emplace(item->id, i);
  }

  // Counts unsettled folders only, since outcomes are matched to files by position. With folders A
  // (file), B (deleted) and C (file), A takes outcome 0 and C takes outcome 1; B leaves the index
  // alone.
  size_t next_outcome = 0;
  for (const Folder& folder : folders_) {
    Message message;
    if (folder.settled) {
      message = *folder.settled;
      if (folder.counter != nullptr) counters_.*folder.counter += 1;
    } else {
      message = settle_import(folder, outcomes[next_outcome], imported_at, next_outcome);
      next_outcome += 1;
    }
    report(folder.path, message);
  }
  folders_.clear();
}

// Not imported: when a live item has the file's content, that item gets the
// tags; otherwise the import's reason is the message. An item imported later in
// the group does not count: one folder after another, it was not there yet.
Message MigrationGroup::settle_import(const Folder& folder, const services::import_service::FileOutcome& outcome,
                                      const std::unordered_map<std::string, size_t>& imported_at, size_t position) {
  const auto* skipped = std::get_if<model::SkippedFile>(&outcome);
  if (skipped == nullptr) {
    counters_.imported += 1;
    return {};
  }
  // A duplicate named by the import is taken as it is; only without one is the file hashed and
  // looked up.
  std::optional<std::string> existing = skipped->duplicate_of;
  if (!existing) {
    auto hash = media::hashing::blake3_file_hex(folder.file);
    if (!hash) return fail("ハッシュ計算: " + hash.error().detail());
    auto found = services::import_service::find_duplicate(library_, *hash);
    // A failed lookup is taken as "not there": the import's reason says more.
    if (found && *found) {
      auto imported = imported_at.find(**found);
      // An item absent from the map was not created by this import call and counts. For a folder
      // at position 1, an item imported at position 0 counts too, but one imported at position 3
      // does not.
      if (imported == imported_at.end() || imported->second < position) existing = **found;
    }
  }
  if (!existing) {
    counters_.file_missing += 1;
    return fail("取り込めません: " + skipped->reason);
  }
  // A folder without tags still counts as merged, with no call to the tag service; a failed call
  // returns before the counter moves.
  if (!folder.tag_ids.empty()) {
    auto added = services::tag_service::add_to_items(library_.db(), {*existing}, folder.tag_ids);
    if (!added) return fail("タグ合流: " + added.error().display());
  }
  counters_.tag_merged += 1;
  return {};
}

Message migrate_one(library::Library& library, const fs::path& item_folder, TagIdsByName& tag_ids_by_name,
                    MigrationCounters& counters) {
  MigrationGroup group(library, tag_ids_by_name, counters);
  group.add(item_folder);
  Message message;
  // The group holds one folder, so the report runs once, before flush returns, and `message` is
  // set by then.
  group.flush([&](const fs::path&, const Message& outcome) { message = outcome; });
  return message;
}

}  // namespace vespolin::lodestow

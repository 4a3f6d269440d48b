#include "lodestow/migration.h"

#include <algorithm>
#include <vector>

#include "io/files.h"
#include "lodestow/eagle_item.h"
#include "lodestow/item_file.h"
#include "media/hashing.h"
#include "repository/items.h"
#include "services/import_service/import.h"
#include "services/tag_service.h"
#include "text/text.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;
using Message = Result<void, std::string>;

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
    if (std::find(ids.begin(), ids.end(), known->second) == ids.end()) ids.push_back(known->second);
  }
  return ids;
}

// The file was not imported: when a live item has its content, that item gets the
// tags; otherwise the import's reason is the message.
Message merge_into_existing(library::Library& library, const fs::path& file, const std::vector<std::string>& tag_ids,
                            const model::ImportResult& result, MigrationCounters& counters) {
  auto hash = media::hashing::blake3_file_hex(file);
  if (!hash) return fail("ハッシュ計算: " + hash.error().detail());
  auto existing = library.db().with(
      [&](repository::Connection& connection) { return repository::items::find_by_hash(connection, *hash); });
  // A failed lookup is taken as "not there": the import's reason says more.
  if (!existing || !*existing) {
    counters.file_missing += 1;
    return fail("取り込めません: " + (result.skipped.empty() ? std::string("不明") : result.skipped.front().reason));
  }
  if (!tag_ids.empty()) {
    auto added = services::tag_service::add_to_items(library.db(), {**existing}, tag_ids);
    if (!added) return fail("タグ合流: " + added.error().display());
  }
  counters.tag_merged += 1;
  return {};
}

}  // namespace

Message migrate_one(library::Library& library, const fs::path& item_folder, TagIdsByName& tag_ids_by_name,
                    MigrationCounters& counters) {
  auto item = read_metadata(item_folder);
  if (!item) return std::move(item).error();
  if (item->is_deleted) {
    counters.deleted_skipped += 1;
    return {};
  }
  auto file = choose_item_file(item_folder, *item);
  if (!file) {
    counters.file_missing += 1;
    return {};
  }
  auto tag_ids = collect_tag_ids(library, item->tags, tag_ids_by_name);
  if (!tag_ids) return std::move(tag_ids).error();

  model::ImportResult result = services::import_service::import_files(library, {*file}, *tag_ids, {});
  if (!result.imported.empty()) {
    counters.imported += result.imported.size();
    return {};
  }
  return merge_into_existing(library, *file, *tag_ids, result, counters);
}

}  // namespace vespolin::lodestow

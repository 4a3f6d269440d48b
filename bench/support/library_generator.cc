/*
 * Creates libraries of synthetic items and keeps them for reuse. generate_library inserts the tags
 * in one transaction, then the items in batches, each item with its row, its tags and now and then
 * a link to the item before it. Names, sizes and times come from one seeded random engine, so they
 * depend on the order of the draws. cached_library adds a folder name and a completion marker
 * around this.
 */
#include "support/library_generator.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "library/library.h"
#include "repository/items.h"
#include "repository/links.h"
#include "ulid/ulid.h"

namespace vespolin::bench {
namespace {

constexpr std::array<std::string_view, 16> kWords = {
    "report", "holiday", "invoice", "sketch", "meeting", "garden", "recipe", "draft",
    "写真",   "議事録",  "旅行",    "請求書", "設計",    "メモ",   "資料",   "日記",
};

struct KindSample {
  std::string_view ext;
  model::ItemKind kind;
};
// One entry is drawn per item with equal chance, so jpg, listed twice, makes up about a quarter of
// the items, and images about half.
constexpr std::array<KindSample, 8> kKinds = {{
    {"jpg", model::ItemKind::Image},
    {"png", model::ItemKind::Image},
    {"jpg", model::ItemKind::Image},
    {"md", model::ItemKind::Note},
    {"pdf", model::ItemKind::Document},
    {"txt", model::ItemKind::Document},
    {"zip", model::ItemKind::Other},
    {"heic", model::ItemKind::Image},
}};

constexpr int64_t kTenYears = 10LL * 365 * 24 * 3600;
constexpr int64_t kStart = 1'500'000'000;

Result<std::vector<std::string>> insert_tags(repository::Connection& connection, size_t count) {
  std::vector<std::string> ids;
  ids.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string id = ulid::generate();
    std::string name = "tag-" + std::to_string(i) + "-" + std::string(kWords[i % kWords.size()]);
    VESPOLIN_TRY(connection.execute("INSERT INTO tags (id, name, created_at, last_used_at) VALUES (?1, ?2, ?3, ?3)",
                                    {id, name, kStart + static_cast<int64_t>(i)}));
    ids.push_back(std::move(id));
  }
  return ids;
}

// The index sits in the stem, as in "report 17 garden", so names do not repeat within a library.
model::Item make_item(std::mt19937_64& random, size_t index) {
  const KindSample& kind = kKinds[random() % kKinds.size()];
  std::string stem = std::string(kWords[random() % kWords.size()]) + " " + std::to_string(index) + " " +
                     std::string(kWords[random() % kWords.size()]);
  model::Item item;
  item.id = ulid::generate();
  item.display_name = stem;
  item.file_name = stem + "." + std::string(kind.ext);
  item.ext = std::string(kind.ext);
  item.kind = kind.kind;
  item.size = static_cast<int64_t>(random() % 20'000'000);
  if (kind.kind == model::ItemKind::Image) {
    item.width = 4000;
    item.height = 3000;
    if (random() % 4 == 0) {
      item.latitude = 35.0 + static_cast<double>(random() % 1000) / 1000.0;
      item.longitude = 139.0 + static_cast<double>(random() % 1000) / 1000.0;
    }
  }
  // Has to stay equal to the first line of the body that generate_library builds for a note.
  if (kind.kind == model::ItemKind::Note) item.excerpt = "# " + stem;
  item.imported_at = kStart + static_cast<int64_t>(random() % kTenYears);
  item.modified_at = kStart + static_cast<int64_t>(random() % kTenYears);
  item.created_at = item.modified_at - static_cast<int64_t>(random() % 86'400);
  return item;
}

// Random digits, not computed from the item's content.
std::string hash_text(std::mt19937_64& random) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hash(64, '0');
  for (char& c : hash) c = kHex[random() % 16];
  return hash;
}

// Writes the item's file with `content` and gives it the item's modification time.
Result<void> write_item_file(const library::Library& library, const model::Item& item, std::string_view content) {
  VESPOLIN_TRY_ASSIGN(folder, library.item_dir(item.id, false));
  std::filesystem::create_directory(folder);
  std::filesystem::path file = folder / item.file_name;
  // The temporary stream closes at the end of this condition, before the times are set; data
  // flushed later would move the modification time again.
  if (!(std::ofstream(file, std::ios::binary) << content)) return AppError::io("cannot write " + file.string());
  timespec times[2] = {{item.modified_at, 0}, {item.modified_at, 0}};
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0) return AppError::from_errno(errno, file.string());
  return {};
}

}  // namespace

// options.tags and options.items_per_transaction must be above zero: the first is a divisor, and a
// batch of 0 would never move `done` forward.
Result<void> generate_library(const std::filesystem::path& root, const GeneratorOptions& options) {
  VESPOLIN_TRY_ASSIGN(library, library::Library::create(root));
  std::mt19937_64 random(options.seed);
  VESPOLIN_TRY_ASSIGN(tag_ids,
                      library.db().with_tx([&](repository::Connection& c) { return insert_tags(c, options.tags); }));

  std::string previous_id;
  for (size_t done = 0; done < options.items;) {
    size_t batch = std::min(options.items_per_transaction, options.items - done);
    VESPOLIN_TRY(library.db().with_tx([&](repository::Connection& c) -> Result<void> {
      for (size_t i = 0; i < batch; ++i, ++done) {
        model::Item item = make_item(random, done);
        std::string body = item.kind == model::ItemKind::Note ? "# " + item.display_name + "\n本文 body text" : "";
        if (options.item_files == ItemFiles::Written) {
          std::string content = body.empty() ? "content of " + item.display_name : body;
          // Replaces the random size from make_item, and has to come before the insert so that the
          // row agrees with the file.
          item.size = static_cast<int64_t>(content.size());
          VESPOLIN_TRY(write_item_file(library, item, content));
        }
        VESPOLIN_TRY(repository::items::insert(c, item, hash_text(random), body));
        size_t tag_count = random() % 10 == 0 ? 0 : 1 + random() % 4;
        // Scaling by 1/4 to 4/4 pulls positions down: 200 becomes 50, 100, 150 or 200. The largest
        // factor is 1, so the index stays below the tag count. With 300 tags, the first 75 get
        // about 52 % of the picks. The same tag can be drawn twice.
        std::vector<std::string> tags;
        // Skewed towards the first tags, as real tag use is.
        for (size_t t = 0; t < tag_count; ++t)
          tags.push_back(tag_ids[(random() % tag_ids.size()) * (random() % 4 + 1) / 4]);
        VESPOLIN_TRY(repository::items::add_tags(c, item.id, tags));
        // Items 9, 19, 29 and so on link to the item made just before; previous_id lives outside
        // the batch loop, so it carries over between transactions.
        if (done % 10 == 9 && !previous_id.empty()) {
          VESPOLIN_TRY(repository::links::add(c, item.id, previous_id, item.imported_at));
        }
        previous_id = item.id;
      }
      return {};
    }));
  }
  return {};
}

std::filesystem::path bench_data_folder() {
  const char* configured = std::getenv("VESPOLIN_BENCH_DATA");
  return configured != nullptr ? configured : VESPOLIN_BENCH_DATA_DEFAULT;
}

std::filesystem::path cached_library(size_t items, ItemFiles item_files) {
  std::filesystem::path data = bench_data_folder();
  std::string name = "generated-" + std::to_string(items) + (item_files == ItemFiles::Written ? "-files" : "");
  std::filesystem::path root = data / (name + ".vespolin");
  if (std::filesystem::exists(root / ".complete")) return root;
  // generate_library needs a root that does not exist, and a folder without the marker was left by
  // an unfinished run.
  std::filesystem::remove_all(root);
  GeneratorOptions options;
  options.items = items;
  options.item_files = item_files;
  if (auto made = generate_library(root, options); !made) {
    std::fprintf(stderr, "generating %s failed: %s\n", root.c_str(), made.error().display().c_str());
    std::abort();
  }
  // Comes after generate_library has returned and its library object is gone. The marker records
  // no settings, so after a change to the generator the old folder has to be deleted by hand.
  std::ofstream(root / ".complete") << "done\n";
  return root;
}

}  // namespace vespolin::bench

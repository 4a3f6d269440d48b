#include "support/catalog_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "repository/items.h"
#include "repository/links.h"
#include "ulid/ulid.h"

namespace vespolin::testing {
namespace {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vespolin-catalog-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  return made;
}

bool is_editable_text(const std::string& ext) {
  static const std::vector<std::string> kTextExtensions = {"md", "txt", "json", "csv"};
  return std::find(kTextExtensions.begin(), kTextExtensions.end(), ext) != kTextExtensions.end();
}

}  // namespace

CatalogFixture::CatalogFixture() : base_(make_temp_dir()), root_(base_ / "test.vespolin"), scratch_(base_ / "scratch") {
  for (const char* folder : {"files", "trash", "thumbs"}) std::filesystem::create_directories(root_ / folder);
  std::filesystem::create_directories(scratch_);
  write_file(root_ / "vespolin.json", library::LibraryMeta{1, 1000}.serialize());
  auto opened = library::Library::open(root_);
  if (!opened) throw std::runtime_error(opened.error().display());
  library_.emplace(std::move(opened).value());
}

CatalogFixture::~CatalogFixture() {
  library_.reset();
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable before removal.
  for (auto it = std::filesystem::recursive_directory_iterator(base_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                               std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(base_, ignored);
}

model::Item CatalogFixture::add_item(ItemSpec spec) {
  model::Item item;
  item.id = spec.id.empty() ? ulid::generate() : spec.id;
  item.display_name = spec.display_name;
  item.ext = spec.ext;
  item.file_name = !spec.file_name.empty() ? spec.file_name
                   : spec.ext.empty()      ? spec.display_name
                                           : spec.display_name + "." + spec.ext;
  item.kind = spec.kind;
  item.size = spec.size >= 0 ? spec.size : static_cast<int64_t>(spec.content.size());
  item.latitude = spec.latitude;
  item.longitude = spec.longitude;
  item.imported_at = spec.imported_at;
  item.modified_at = spec.modified_at;
  item.created_at = spec.created_at;
  std::string body = !spec.body.empty() ? spec.body : is_editable_text(spec.ext) ? spec.content : "";
  if (is_editable_text(spec.ext)) item.excerpt = spec.content.substr(0, 300);
  auto inserted = library().db().with_tx([&](repository::Connection& c) {
    return repository::items::insert(c, item, std::string(64, '0'), body);
  });
  if (!inserted) throw std::runtime_error(inserted.error().display());
  if (spec.write_file) {
    std::filesystem::create_directories(root_ / "files" / item.id);
    write_file(root_ / "files" / item.id / item.file_name, spec.content);
  }
  return item;
}

std::string CatalogFixture::add_tag(const std::string& name) {
  std::string id = ulid::generate();
  auto added = library().db().with_tx([&](repository::Connection& c) {
    return c.execute("INSERT INTO tags (id, name, created_at) VALUES (?1, ?2, 0)", {id, name});
  });
  if (!added) throw std::runtime_error(added.error().display());
  return id;
}

void CatalogFixture::tag_item(const std::string& item_id, const std::string& tag_id) {
  auto added = library().db().with_tx(
      [&](repository::Connection& c) { return repository::items::add_tags(c, item_id, {tag_id}); });
  if (!added) throw std::runtime_error(added.error().display());
}

void CatalogFixture::link(const std::string& from_id, const std::string& to_id) {
  auto added = library().db().with_tx(
      [&](repository::Connection& c) { return repository::links::add(c, from_id, to_id, 1); });
  if (!added) throw std::runtime_error(added.error().display());
}

int64_t CatalogFixture::count_rows(const std::string& sql, const std::string& bound) {
  auto count = library().db().with([&](repository::Connection& c) {
    return c.query_first<int64_t>(sql, {bound}, [](const repository::Row& row) { return row.integer(0); });
  });
  if (!count || !*count) throw std::runtime_error("count failed: " + sql);
  return **count;
}

std::vector<std::string> CatalogFixture::fts_matches(const std::string& phrase) {
  auto ids = library().db().with([&](repository::Connection& c) {
    return c.query<std::string>(
        "SELECT item_id FROM items_fts_map WHERE rowid IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?1) "
        "ORDER BY item_id",
        {phrase}, [](const repository::Row& row) { return row.text(0); });
  });
  if (!ids) throw std::runtime_error(ids.error().display());
  return *ids;
}

std::string CatalogFixture::read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void CatalogFixture::write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vespolin::testing

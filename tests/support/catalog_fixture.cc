/*
 * Gives catalog tests an open library and short ways to fill and inspect it. The constructor
 * creates the library through the app, and the helpers then work on that same library, either
 * through router commands or directly on its database. Direct writes run in a transaction, and
 * must unwraps the results. Tests usually add items and tags first, since the other helpers take
 * the ids these return.
 */
#include "support/catalog_fixture.h"

#include <stdexcept>

#include "repository/items.h"
#include "repository/links.h"
#include "services/note_service/text_rules.h"
#include "support/must.h"
#include "ulid/ulid.h"

namespace vespolin::test_support {
// root_ is set from app_, so app_ must stay declared before it.
CatalogFixture::CatalogFixture() : root_(app_.create_library()) {
  // Throws because ASSERT macros cannot be used in a constructor, and library() dereferences this
  // value without a check.
  if (!app_.state.library.value) throw std::runtime_error("library_create failed");
}

platform::CommandReply CatalogFixture::call(std::string_view name, const json::Value& args) {
  // The qualified name is needed: the member function call hides the free one.
  return test_support::call(*app_.router, name, json::write(args));
}

json::Value CatalogFixture::call_ok(std::string_view name, const json::Value& args) {
  platform::CommandReply reply = call(name, args);
  // EXPECT records the failure but does not stop the test, so the value of a failed reply is still
  // returned.
  EXPECT_TRUE(is_ok(reply)) << name;
  return reply.value;
}

model::Item CatalogFixture::stored(const std::string& id) {
  // There are two layers here: must unwraps the database result, and the optional inside is empty
  // when no row has the id.
  auto item = must(library().db().with([&](repository::Connection& c) { return repository::items::get(c, id); }));
  if (!item) throw std::runtime_error("no item " + id);
  return *item;
}

model::Item CatalogFixture::add_item(ItemSpec spec) {
  model::Item item;
  item.id = spec.id.empty() ? ulid::generate() : spec.id;
  item.display_name = spec.display_name;
  item.ext = spec.ext;
  // With the defaults this gives "item.txt"; without an extension it gives "item", with no dot at
  // the end.
  item.file_name = !spec.file_name.empty() ? spec.file_name
                   : spec.ext.empty()      ? spec.display_name
                                           : spec.display_name + "." + spec.ext;
  item.kind = spec.kind;
  // Any negative size means the length of the content, so a test can still ask for a size of 0 or
  // one that differs from the file.
  item.size = spec.size >= 0 ? spec.size : static_cast<int64_t>(spec.content.size());
  item.latitude = spec.latitude;
  item.longitude = spec.longitude;
  item.imported_at = spec.imported_at;
  item.modified_at = spec.modified_at;
  item.created_at = spec.created_at;
  bool editable = services::note_service::is_editable_extension(spec.ext);
  // An explicit body wins. Otherwise only editable text is indexed by its content, while the
  // excerpt below comes from the content even when a body is given.
  std::string body = !spec.body.empty() ? spec.body : editable ? spec.content : "";
  if (editable) item.excerpt = services::note_service::make_excerpt(spec.content);
  must(library().db().with_tx(
      [&](repository::Connection& c) { return repository::items::insert(c, item, std::string(64, '0'), body); }));
  // Switched off, this leaves a row whose file is missing on disk.
  if (spec.write_file) {
    write_file(must(library().item_file(item.id, false, item.file_name)), spec.content);
  }
  return item;
}

std::string CatalogFixture::add_tag(const std::string& name) {
  std::string id = ulid::generate();
  must(library().db().with_tx([&](repository::Connection& c) {
    return c.execute("INSERT INTO tags (id, name, created_at) VALUES (?1, ?2, 0)", {id, name});
  }));
  return id;
}

void CatalogFixture::tag_item(const std::string& item_id, const std::string& tag_id) {
  must(library().db().with_tx(
      [&](repository::Connection& c) { return repository::items::add_tags(c, item_id, {tag_id}); }));
}

void CatalogFixture::link(const std::string& from_id, const std::string& to_id) {
  must(library().db().with_tx([&](repository::Connection& c) { return repository::links::add(c, from_id, to_id, 1); }));
}

// The number is read from the first column of the first row, so the query must itself select a
// count, with ?1 for the bound text.
int64_t CatalogFixture::count_rows(const std::string& sql, const std::string& bound) {
  auto count = must(library().db().with([&](repository::Connection& c) {
    return c.query_first<int64_t>(sql, {bound}, [](const repository::Row& row) { return row.integer(0); });
  }));
  if (!count) throw std::runtime_error("no count: " + sql);
  return *count;
}

// The full-text table yields row ids, which items_fts_map turns into item ids. phrase is read as a
// full-text query, so quotes and operators in it have meaning; sorting makes the result comparable
// with a fixed list.
std::vector<std::string> CatalogFixture::fts_matches(const std::string& phrase) {
  return must(library().db().with([&](repository::Connection& c) {
    return c.query<std::string>(
        "SELECT item_id FROM items_fts_map WHERE rowid IN (SELECT rowid FROM items_fts WHERE items_fts MATCH ?1) "
        "ORDER BY item_id",
        {phrase}, [](const repository::Row& row) { return row.text(0); });
  }));
}

}  // namespace vespolin::test_support

/*
 * Drives the item repository functions against an opened library database and reads the outcome
 * back with plain SQL. Each test gets its own fixture; writes run through with_tx and reads
 * through with, and both hand back either the callback's value or an error. An item spans three
 * tables: its items row, a text row in items_fts, and an items_fts_map row that ties the two
 * together. The helper search goes through that map, so it finds an item only when index and map
 * agree.
 */
#include "repository/items.h"

#include <gtest/gtest.h>

#include "support/library_fixture.h"
#include "support/must.h"

namespace vespolin::repository::items {
namespace {

using test_support::must;

// Size, width, height and the three times all differ, so a repository that swaps two of those
// columns fails an equality check. The id goes into both names: sample("a") has the file
// photo-a.jpg.
Item sample(const std::string& id) {
  Item item;
  item.id = id;
  item.display_name = "写真 " + id;
  item.file_name = "photo-" + id + ".jpg";
  item.ext = "jpg";
  item.kind = ItemKind::Image;
  item.size = 100;
  item.width = 40;
  item.height = 30;
  item.imported_at = 1;
  item.modified_at = 2;
  item.created_at = 3;
  return item;
}

class ItemRepository : public testing::Test {
 protected:
  Db& db() { return open_.library().db(); }

  // A failed ASSERT_TRUE leaves this helper but not the calling test, which goes on to its own
  // checks.
  void insert_item(const Item& item, const std::string& hash = "h", const std::string& body = "") {
    auto inserted = db().with_tx([&](Connection& c) { return insert(c, item, hash, body); });
    ASSERT_TRUE(inserted) << inserted.error().display();
  }

  int64_t count(const std::string& sql) {
    return **db().with(
        [&](Connection& c) { return c.query_first<int64_t>(sql, {}, [](const Row& row) { return row.integer(0); }); });
  }

  std::vector<std::string> search(const std::string& term) {
    return *db().with([&](Connection& c) {
      // Double quotes make the term one FTS5 phrase, so the hyphens in body-0-end and the space in
      // 写真 a are not parsed as query syntax. A term that itself holds a double quote would end the
      // phrase early.
      return c.query<std::string>(
          "SELECT m.item_id FROM items_fts f JOIN items_fts_map m ON m.rowid = f.rowid WHERE items_fts MATCH ?1 "
          "ORDER BY m.item_id",
          {"\"" + term + "\""}, [](const Row& row) { return row.text(0); });
    });
  }

  test_support::OpenLibrary open_;
};

TEST_F(ItemRepository, InsertWritesALiveRowWithMapAndIndexRows) {
  Item item = sample("a");
  // A trash time on the way in is not stored: insert writes a live row, so the expected item drops
  // the value before the comparison.
  item.trashed_at = 99;
  item.latitude = 35.5;
  item.excerpt = "抜粋";
  insert_item(item, "hash-a", "本文のテキスト");
  auto stored = db().with([](Connection& c) { return get(c, "a"); });
  ASSERT_TRUE(stored && *stored);
  item.trashed_at = std::nullopt;
  EXPECT_EQ(**stored, item);
  EXPECT_EQ(count("SELECT COUNT(*) FROM items_fts_map WHERE item_id = 'a' AND rowid = 1"), 1);
  EXPECT_EQ(count("SELECT memo = '' FROM items WHERE id = 'a'"), 1);
  // The term sits inside 本文のテキスト with no space before it, so the index has to match part of an
  // unbroken run.
  EXPECT_EQ(search("テキスト"), std::vector<std::string>{"a"});
  EXPECT_EQ(search("写真 a"), std::vector<std::string>{"a"});
}

TEST_F(ItemRepository, DuplicateIdFailsAndLeavesNothing) {
  insert_item(sample("a"));
  auto again = db().with_tx([](Connection& c) { return insert(c, sample("a"), "h2", "other body"); });
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "データベースエラー: UNIQUE constraint failed: items.id");
  EXPECT_EQ(count("SELECT COUNT(*) FROM items_fts_map"), 1);
  EXPECT_TRUE(search("other").empty());
}

TEST_F(ItemRepository, GetMapsStorageClassesAndUnknownKinds) {
  insert_item(sample("a"));
  EXPECT_FALSE(must(db().with([](Connection& c) { return get(c, "missing"); })));
  ASSERT_TRUE(db().with_tx([](Connection& c) {
    // The text 'Image' is not a stored kind that get recognises, in spite of the enumerator's
    // name, so it reads as Other instead of failing. The integer latitude 35 comes back as 35.0.
    return c.execute("UPDATE items SET kind = 'Image', latitude = 35, trashed_at = 7 WHERE id = 'a'");
  }));
  auto item = *must(db().with([](Connection& c) { return get(c, "a"); }));
  EXPECT_EQ(item.kind, ItemKind::Other);
  EXPECT_EQ(item.latitude, 35.0);
  EXPECT_EQ(item.trashed_at, 7);

  // A wrong storage class, unlike an unknown kind, fails the whole read. Index 5 in the message
  // counts from zero, so size is the sixth column selected.
  ASSERT_TRUE(db().with_tx([](Connection& c) { return c.execute("UPDATE items SET size = 'big' WHERE id = 'a'"); }));
  auto damaged = db().with([](Connection& c) { return get(c, "a"); });
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().display(), "データベースエラー: Invalid column type Text at index: 5, name: size");
}

TEST_F(ItemRepository, FindByHashIgnoresTrashedItems) {
  insert_item(sample("a"), "same");
  auto find = [&] { return must(db().with([](Connection& c) { return find_by_hash(c, "same"); })); };
  EXPECT_EQ(find(), "a");
  ASSERT_TRUE(db().with_tx([](Connection& c) { return set_trashed(c, {"a"}, 5); }));
  EXPECT_EQ(find(), std::nullopt);
}

TEST_F(ItemRepository, SetTrashedReturnsExistingItemsInOrder) {
  insert_item(sample("a"));
  insert_item(sample("b"));
  auto trashed = db().with_tx([](Connection& c) { return set_trashed(c, {"a", "unknown", "b"}, 50); });
  ASSERT_TRUE(trashed);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(*trashed, (Pairs{{"a", "photo-a.jpg"}, {"b", "photo-b.jpg"}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM items WHERE trashed_at = 50"), 2);
  auto restored = db().with_tx([](Connection& c) { return set_trashed(c, {"b"}, std::nullopt); });
  EXPECT_EQ(*restored, (Pairs{{"b", "photo-b.jpg"}}));
  auto again = db().with_tx([](Connection& c) { return set_trashed(c, {"b"}, std::nullopt); });
  EXPECT_EQ(*again, (Pairs{{"b", "photo-b.jpg"}})) << "an unchanged row still counts as changed";
}

TEST_F(ItemRepository, UpdatesOfContentLocationAndIndex) {
  insert_item(sample("a"), "h", "old words");
  ASSERT_TRUE(db().with_tx([](Connection& c) -> Result<void> {
    VESPOLIN_TRY(set_location(c, "a", 1.5, -2.5));
    // An update that matches no row is a success; an error here would end the transaction before
    // touch_content runs.
    VESPOLIN_TRY(set_location(c, "unknown", 1.0, 1.0));
    VESPOLIN_TRY(touch_content(c, "a", 555, "h2", "", 77));
    return update_fts(c, "a", "renamed", "renamed.jpg", "", "new words");
  }));
  auto item = *must(db().with([](Connection& c) { return get(c, "a"); }));
  EXPECT_EQ(item.latitude, 1.5);
  EXPECT_EQ(item.longitude, -2.5);
  EXPECT_EQ(item.size, 555);
  EXPECT_EQ(item.excerpt, "");
  EXPECT_EQ(item.modified_at, 77);
  EXPECT_TRUE(search("old").empty());
  EXPECT_EQ(search("new words"), std::vector<std::string>{"a"});
  EXPECT_EQ(search("renamed"), std::vector<std::string>{"a"});
}

TEST_F(ItemRepository, UpdateFtsWithoutMapRowFailsAndChangesNothing) {
  insert_item(sample("a"), "h", "kept words");
  // update_fts finds the index row through the map, so without a map row it has no target and
  // reports an error instead of adding a new row.
  ASSERT_TRUE(db().with_tx([](Connection& c) { return c.execute("DELETE FROM items_fts_map"); }));
  auto updated = db().with_tx([](Connection& c) { return update_fts(c, "a", "x", "x", "", "x"); });
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().display(), "データベースエラー: Query returned no rows");
}

TEST_F(ItemRepository, RebuildFtsNumbersRowsInListOrder) {
  insert_item(sample("a"));
  insert_item(sample("b"));
  ASSERT_TRUE(db().with_tx([](Connection& c) {
    // Map rowids follow the list and start at 1: b comes first and gets 1, a gets 2, the reverse
    // of their insertion. The text comes from the entries, so 写真, present in the inserted display
    // names, is no longer found.
    return rebuild_fts(c, {{"b", "B", "b.jpg", "", "bravo body"}, {"a", "A", "a.jpg", "", "alpha body"}});
  }));
  EXPECT_EQ(count("SELECT rowid FROM items_fts_map WHERE item_id = 'b'"), 1);
  EXPECT_EQ(count("SELECT rowid FROM items_fts_map WHERE item_id = 'a'"), 2);
  EXPECT_EQ(search("alpha"), std::vector<std::string>{"a"});
  EXPECT_TRUE(search("写真").empty());

  auto duplicate = db().with_tx([](Connection& c) {
    return rebuild_fts(c, {{"a", "", "", "", ""}, {"a", "", "", "", ""}});
  });
  EXPECT_FALSE(duplicate);
  ASSERT_TRUE(db().with_tx([](Connection& c) { return rebuild_fts(c, {}); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM items_fts_map"), 0);
  EXPECT_TRUE(search("alpha").empty());
}

// A large rebuild writes its index rows many to a statement: the rows on either
// side of a statement's end are indexed under their own item's map row.
TEST_F(ItemRepository, RebuildFtsIndexesEveryEntryOfALargeList) {
  constexpr int kEntries = 6'001;
  std::vector<FtsEntry> entries;
  ASSERT_TRUE(db().with_tx([&](Connection& c) -> Result<void> {
    for (int i = 0; i < kEntries; ++i) {
      Item item = sample("i" + std::to_string(i));
      VESPOLIN_TRY(insert(c, item, "h" + std::to_string(i), ""));
      entries.push_back({item.id, item.display_name, item.file_name, "", "body-" + std::to_string(i) + "-end"});
    }
    return {};
  }));
  ASSERT_TRUE(db().with_tx([&](Connection& c) { return rebuild_fts(c, entries); }));
  for (int i : {0, 5'999, 6'000}) {
    EXPECT_EQ(search("body-" + std::to_string(i) + "-end"), std::vector<std::string>{"i" + std::to_string(i)});
  }
  // Both the id and item_rowid must match, so a map row that points at another item's row drops
  // out of the count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM items_fts_map JOIN items ON items.id = items_fts_map.item_id"
                  " AND items.rowid = items_fts_map.item_rowid"),
            kEntries);
}

// The rebuild writes with a larger hash size and leaves the library's own behind.
TEST_F(ItemRepository, RebuildFtsLeavesTheIndexHashSizeAsItFoundIt) {
  insert_item(sample("a"));
  const std::string hash_size = "SELECT v FROM items_fts_config WHERE k = 'hashsize'";
  // The first pass expects 1,048,576 after a rebuild, then stores 4096; the second expects 4096 to
  // survive the next rebuild. Two different values show that the setting is put back as found, not
  // reset to a constant.
  for (int64_t stored : {int64_t{1024 * 1024}, int64_t{4096}}) {
    ASSERT_TRUE(db().with_tx([](Connection& c) { return rebuild_fts(c, {{"a", "A", "a.jpg", "", "alpha"}}); }));
    EXPECT_EQ(count(hash_size), stored);
    ASSERT_TRUE(db().with_tx([](Connection& c) {
      // Inserting into the column named after the table is how FTS5 takes a command, so this
      // changes the setting and adds no document.
      return c.execute_batch("INSERT INTO items_fts (items_fts, rank) VALUES ('hashsize', 4096)");
    }));
  }
  EXPECT_EQ(search("alpha"), std::vector<std::string>{"a"});
}

TEST_F(ItemRepository, AddTagsKeepsExistingPairsAndRefusesUnknownTags) {
  insert_item(sample("a"));
  ASSERT_TRUE(db().with_tx(
      [](Connection& c) { return c.execute("INSERT INTO tags (id, name, created_at) VALUES ('t', 'T', 0)"); }));
  ASSERT_TRUE(db().with_tx([](Connection& c) { return add_tags(c, "a", {"t", "t"}); }));
  EXPECT_EQ(count("SELECT COUNT(*) FROM item_tags"), 1);
  auto unknown = db().with_tx([](Connection& c) { return add_tags(c, "a", {"missing"}); });
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(), "データベースエラー: FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace vespolin::repository::items

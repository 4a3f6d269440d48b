/*
 * Checks how items are filtered, sorted, paged and turned into JSON, and how an item's path on
 * disk is found. Filters mostly start as JSON text, are parsed into a filter and run against a
 * catalogue of real rows, and the ids that come back are compared with the expected list in order.
 * One set of parameterised tests covers the sort orders and another the filter keys, each on its
 * own small catalogue. The remaining tests look at paging, thumbnails, the bound value limit and
 * items whose row and folder disagree.
 */
#include "services/item_service.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "support/catalog_fixture.h"

namespace vespolin::services::item_service {
namespace {

using model::ItemKind;
using testing::CatalogFixture;
using testing::read_file;
using testing::write_file;
using testing::ItemSpec;

// Bad JSON marks the test as failed and yields a default value, so the caller can go on without
// reading a result that holds an error.
json::Value parse_json(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : json::Value();
}

// Common base of the sort and filter suites, which differ only in the rows they add and the
// parameters they take.
class ItemQueryTest : public CatalogFixture {
 protected:
  // Goes the whole way from JSON text to a page. A failure at either step is recorded with its
  // cause, and an empty filter or page stands in for the result, so later lines still have
  // something valid to read.
  ItemPage run(const std::string& filter_json, model::ItemSort sort = model::ItemSort::ImportedDesc,
               int64_t limit = 200, int64_t offset = 0) {
    auto filter = model::item_filter_from_json(parse_json(filter_json));
    EXPECT_TRUE(filter.ok()) << filter_json;
    auto page = query(library(), filter.ok() ? *filter : model::ItemFilter(), sort, limit, offset);
    EXPECT_TRUE(page.ok()) << (page.ok() ? "" : page.error().display());
    return page.ok() ? std::move(page).value() : ItemPage();
  }

  // Returns the ids in page order. The check that total equals the number of ids holds only while
  // all matches fit on the default page of 200, so tests with more rows or an offset must call run
  // instead.
  std::vector<std::string> ids(const std::string& filter_json,
                               model::ItemSort sort = model::ItemSort::ImportedDesc) {
    ItemPage page = run(filter_json, sort);
    std::vector<std::string> out;
    for (const auto& view : page.items) out.push_back(view.item.id);
    EXPECT_EQ(page.total, static_cast<int64_t>(out.size())) << filter_json;
    return out;
  }
};

// Four items whose sort keys tie in pairs, so every order shows its id tie-break.
class ItemSortTest : public ItemQueryTest, public ::testing::WithParamInterface<
                                               std::pair<model::ItemSort, std::vector<std::string>>> {
 protected:
  // i1 and i2 tie on size, import time and creation time, and on the name once case is ignored. i1
  // and i4 tie on the modification time of 300.
  void SetUp() override {
    add_item({.id = "i1", .display_name = "apple", .size = 10, .imported_at = 100, .modified_at = 300,
              .created_at = 200});
    add_item({.id = "i2", .display_name = "Apple", .size = 10, .imported_at = 100, .modified_at = 100,
              .created_at = 200});
    add_item({.id = "i3", .display_name = "banana", .size = 5, .imported_at = 200, .modified_at = 200,
              .created_at = 100});
    add_item({.id = "i4", .display_name = "cherry", .size = 20, .imported_at = 50, .modified_at = 300,
              .created_at = 300});
  }
};

TEST_P(ItemSortTest, OrdersByKeyThenId) { EXPECT_EQ(ids("{}", GetParam().first), GetParam().second); }

using model::ItemSort;
// Each descending list is the exact reverse of its ascending one, so the id tie-break turns round
// with the key: by import time i1 and i2 tie at 100, which gives i3, i2, i1, i4 downwards and i4,
// i1, i2, i3 upwards. NameAsc puts "apple" (i1) before "Apple" (i2); a comparison by bytes would
// put the capital first, so the names count as equal and the id decides.
INSTANTIATE_TEST_SUITE_P(
    Sorts, ItemSortTest,
    ::testing::Values(std::pair{ItemSort::ImportedDesc, std::vector<std::string>{"i3", "i2", "i1", "i4"}},
                      std::pair{ItemSort::ImportedAsc, std::vector<std::string>{"i4", "i1", "i2", "i3"}},
                      std::pair{ItemSort::ModifiedDesc, std::vector<std::string>{"i4", "i1", "i3", "i2"}},
                      std::pair{ItemSort::ModifiedAsc, std::vector<std::string>{"i2", "i3", "i1", "i4"}},
                      std::pair{ItemSort::CreatedDesc, std::vector<std::string>{"i4", "i2", "i1", "i3"}},
                      std::pair{ItemSort::CreatedAsc, std::vector<std::string>{"i3", "i1", "i2", "i4"}},
                      std::pair{ItemSort::NameAsc, std::vector<std::string>{"i1", "i2", "i3", "i4"}},
                      std::pair{ItemSort::NameDesc, std::vector<std::string>{"i4", "i3", "i2", "i1"}},
                      std::pair{ItemSort::SizeDesc, std::vector<std::string>{"i4", "i2", "i1", "i3"}},
                      std::pair{ItemSort::SizeAsc, std::vector<std::string>{"i3", "i1", "i2", "i4"}}));

// A small catalogue that every filter key can tell apart.
class ItemFilterTest : public ItemQueryTest,
                       public ::testing::WithParamInterface<std::pair<std::string, std::vector<std::string>>> {
 protected:
  // Import times fall from 600 to 100 in the order of adding, so the default sort lists matches as
  // n1, p1, d1, x1, z1. The expected lists rely on that, and a new item needs an import time that
  // fits.
  void SetUp() override {
    t1_ = add_tag("t1");
    t2_ = add_tag("t2");
    add_item({.id = "n1", .display_name = "meeting notes", .ext = "md", .kind = ItemKind::Note,
              .content = "議事録 budget plan", .imported_at = 600, .modified_at = 100, .created_at = 100});
    add_item({.id = "p1", .display_name = "photo", .ext = "jpg", .kind = ItemKind::Image, .latitude = 35.0,
              .longitude = 139.0, .imported_at = 500, .modified_at = 200, .created_at = 150});
    add_item({.id = "d1", .display_name = "report", .ext = "pdf", .imported_at = 400, .modified_at = 199,
              .created_at = 300});
    add_item({.id = "o1", .display_name = "archive", .ext = "zip", .kind = ItemKind::Other, .imported_at = 300});
    // Has a latitude but no longitude, so hasLocation must leave it out: a location needs both.
    add_item({.id = "x1", .display_name = "50%_off sale", .ext = "png", .kind = ItemKind::Image,
              .latitude = 10.0, .imported_at = 200});
    // The counterpart of x1. If "50%_off" were used as a LIKE pattern without escaping, % could
    // match nothing and _ the second 0, and "500off" would be found too.
    add_item({.id = "z1", .display_name = "500off", .ext = "png", .kind = ItemKind::Image, .imported_at = 100});
    for (const char* id : {"n1", "p1"}) tag_item(id, t1_);
    for (const char* id : {"n1", "o1", "z1"}) tag_item(id, t2_);
    EXPECT_TRUE(trash_o1());
  }

  // Sets only the column and moves no folder, because the filter tests look at rows alone. o1
  // keeps its tag, which lets the tag cases show that trashed items stay out.
  bool trash_o1() {
    return library().db().with_tx([](repository::Connection& c) {
      return c.execute("UPDATE items SET trashed_at = 5 WHERE id = 'o1'");
    }).ok();
  }

  // The filter text with $t1 and $t2 replaced by the tag ids.
  std::string resolve(std::string text) const {
    // Tag ids are known only once SetUp has run, while the parameters are fixed before, hence the
    // placeholders. The 3 is the length of "$t1". The inner loop ends when the name no longer
    // occurs, so an id must not contain a placeholder.
    for (auto [name, id] : {std::pair{"$t1", t1_}, std::pair{"$t2", t2_}}) {
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, 3, id);
    }
    return text;
  }

  std::string t1_;
  std::string t2_;
};

// The comparison covers order as well as membership, and the unresolved filter text is printed to
// tell which case failed.
TEST_P(ItemFilterTest, KeepsExactlyTheMatchingItems) {
  EXPECT_EQ(ids(resolve(GetParam().first)), GetParam().second) << GetParam().first;
}

// Time ranges include their start and exclude their end: from 100 to 200 keeps n1 (100) and d1
// (199) but not p1 (200). An empty ids list matches nothing, whereas an empty tagIds list sets no
// condition. A tag given twice in "and" mode counts once. The two-letter "ph" is found in a name,
// but the two-character "議事", which stands only in n1's content, is not; with three characters,
// "udg" and "議事録" reach the content. White space around the text, the ideographic space included,
// is dropped.
INSTANTIATE_TEST_SUITE_P(
    FilterKeys, ItemFilterTest,
    ::testing::Values(
        std::pair{"{}", std::vector<std::string>{"n1", "p1", "d1", "x1", "z1"}},
        std::pair{R"({"inTrash": true})", std::vector<std::string>{"o1"}},
        std::pair{R"({"kinds": ["note", "document"]})", std::vector<std::string>{"n1", "d1"}},
        std::pair{R"({"hasLocation": true})", std::vector<std::string>{"p1"}},
        std::pair{R"({"modifiedFrom": 100, "modifiedTo": 200})", std::vector<std::string>{"n1", "d1"}},
        std::pair{R"({"createdFrom": 150, "createdTo": 300})", std::vector<std::string>{"p1"}},
        std::pair{R"({"ids": []})", std::vector<std::string>{}},
        std::pair{R"({"ids": ["z1", "o1", "p1"]})", std::vector<std::string>{"p1", "z1"}},
        std::pair{R"({"untaggedOnly": true})", std::vector<std::string>{"d1", "x1"}},
        std::pair{R"({"untaggedOnly": true, "tagIds": ["$t1"]})", std::vector<std::string>{}},
        std::pair{R"({"tagIds": ["$t1", "$t2"], "tagMode": "and"})", std::vector<std::string>{"n1"}},
        std::pair{R"({"tagIds": ["$t1", "$t2"], "tagMode": "or"})", std::vector<std::string>{"n1", "p1", "z1"}},
        std::pair{R"({"tagIds": ["$t1", "$t1"], "tagMode": "and"})", std::vector<std::string>{"n1", "p1"}},
        std::pair{R"({"tagIds": [], "tagMode": "and"})", std::vector<std::string>{"n1", "p1", "d1", "x1", "z1"}},
        std::pair{R"({"text": "ph"})", std::vector<std::string>{"p1"}},
        std::pair{R"({"text": "udg"})", std::vector<std::string>{"n1"}},
        std::pair{R"({"text": "NOTES"})", std::vector<std::string>{"n1"}},
        std::pair{R"({"text": "議事"})", std::vector<std::string>{}},
        std::pair{R"({"text": "　議事録　"})", std::vector<std::string>{"n1"}},
        std::pair{R"({"text": "50%_off"})", std::vector<std::string>{"x1"}},
        std::pair{R"({"text": " \u3000 "})", std::vector<std::string>{"n1", "p1", "d1", "x1", "z1"}},
        std::pair{R"({"text": "arc", "inTrash": true})", std::vector<std::string>{"o1"}},
        std::pair{R"({"kinds": ["image"], "hasLocation": true, "tagIds": ["$t1"]})",
                  std::vector<std::string>{"p1"}},
        std::pair{R"({"kinds": ["image"], "untaggedOnly": true, "text": "sale"})",
                  std::vector<std::string>{"x1"}}));

TEST_F(ItemQueryTest, PagesCountEveryMatch) {
  for (int i = 0; i < 5; ++i) add_item({.display_name = "item " + std::to_string(i), .imported_at = 100 + i});
  // Limit 2 with offset 1 skips "item 0" and takes the next two, while total still counts all
  // five.
  ItemPage middle = run("{}", ItemSort::ImportedAsc, 2, 1);
  ASSERT_EQ(middle.items.size(), 2u);
  EXPECT_EQ(middle.items[0].item.display_name, "item 1");
  EXPECT_EQ(middle.items[1].item.display_name, "item 2");
  EXPECT_EQ(middle.total, 5);
  // An offset past the last match is no error: the page is empty and the total unchanged.
  ItemPage beyond = run("{}", ItemSort::ImportedAsc, 2, 10);
  EXPECT_TRUE(beyond.items.empty());
  EXPECT_EQ(beyond.total, 5);
}

TEST_F(ItemQueryTest, ViewsCarryTagIdsAndAnExistingThumbnail) {
  model::Item tagged = add_item({.display_name = "tagged"});
  // The import time of 1900 puts this item first in the default order, so index 0 is the plain
  // item and index 1 the tagged one in both queries below.
  model::Item plain = add_item({.display_name = "plain", .imported_at = 1900});
  std::string tag = add_tag("red");
  tag_item(tagged.id, tag);

  ItemPage before = run("{}");
  ASSERT_EQ(before.items.size(), 2u);
  EXPECT_EQ(before.items[0].item, plain);
  EXPECT_TRUE(before.items[0].tag_ids.empty());
  EXPECT_EQ(before.items[1].tag_ids, std::vector<std::string>{tag});
  EXPECT_FALSE(before.items[0].thumb_path);

  // Only a file is added and no row changes, so the second query shows that the thumbnail path
  // depends on whether the file exists at the time of the query.
  std::filesystem::path thumb = root() / "thumbs" / (plain.id + ".webp");
  write_file(thumb, "webp");
  ItemPage after = run("{}");
  EXPECT_EQ(after.items[0].thumb_path, thumb.string());

  json::Value view = to_json(after.items[0]);
  std::vector<std::string> keys;
  // Keys are gathered in iteration order, so a key that moves fails the comparison just as a
  // missing or additional one does.
  for (auto it = view.begin(); it != view.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "displayName", "fileName", "ext", "kind", "size", "excerpt",
                                            "width", "height", "latitude", "longitude", "trashedAt", "importedAt",
                                            "modifiedAt", "createdAt", "thumbPath", "tagIds"}));
  // An item without tags gives an empty array, not null and not an absent key.
  EXPECT_EQ(view["tagIds"], json::Value::array());
}

TEST_F(ItemQueryTest, TooManyBoundValuesIsADatabaseError) {
  model::ItemFilter filter;
  // SQLite by default takes at most 32,766 bound values in one statement, so 40,000 ids go over
  // the limit. The query has to hand the failure back as an error of code "db".
  filter.ids = std::vector<std::string>(40'000, "x");
  auto page = query(library(), filter, ItemSort::ImportedDesc, 10, 0);
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().code(), "db");
}

TEST_F(ItemQueryTest, AbsPathFollowsTheFolderToWhereItReallyIs) {
  model::Item item = add_item({.display_name = "moved"});
  auto live = abs_path(library(), item.id);
  ASSERT_TRUE(live.ok());
  EXPECT_EQ(*live, root() / "files" / item.id / "moved.txt");

  // The row says trashed, but the folder never left files/.
  ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) {
    return c.execute("UPDATE items SET trashed_at = 1 WHERE id = ?1", {item.id});
  }));
  // The folder found on disk wins over the trashed mark in the row.
  EXPECT_EQ(*abs_path(library(), item.id), root() / "files" / item.id / "moved.txt");

  // Now neither files/ nor trash/ holds the folder. The mark in the row decides, and the path
  // returned is the trash one although nothing exists there.
  std::filesystem::remove_all(root() / "files" / item.id);
  EXPECT_EQ(*abs_path(library(), item.id), root() / "trash" / item.id / "moved.txt");

  auto unknown = abs_path(library(), "nope");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), AppError::invalid_input("アイテムが見つかりません: nope"));
}

}  // namespace
}  // namespace vespolin::services::item_service

/*
 * Tests the commands that query, trash, restore, delete and export items, on a catalogue with real
 * files on disk. The query tests compare whole id lists, so they check order, filter, paging and
 * total together. The trash tests watch two things that can come apart, the trashed_at mark in the
 * row and the folder under files or trash, and build interrupted states by hand to see that later
 * commands still find or finish them. The export tests look at the names and contents that end up
 * in the destination folder.
 */
#include "commands/items.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "repository/items.h"
#include "support/catalog_fixture.h"
#include "support/log_capture.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;
using model::ItemKind;
using test_support::CatalogFixture;
using test_support::is_error;
using test_support::LogCapture;
using test_support::read_file;
using test_support::write_file;

// A text that does not parse fails the test but yields a null value, so the caller goes on without
// reading the value of a failed result.
json::Value parse_json(const std::string& text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? *value : json::Value();
}

// Keeps the page order, so comparing the result with a list also checks the sort.
std::vector<std::string> ids_of(const json::Value& page) {
  std::vector<std::string> ids;
  for (const auto& view : page["items"]) ids.push_back(view["id"].get<std::string>());
  return ids;
}

class ItemsQueryTest : public CatalogFixture {
 protected:
  json::Value query(json::Value args) { return call_ok("items_query", args); }

  // The ids of all matches in page order; the total must equal their number.
  std::vector<std::string> ids(const std::string& filter_json, const char* sort = "importedDesc") {
    // No limit is sent, so the default page of 200 applies. With more matches than that the total
    // would exceed the ids found and the check below would fail.
    json::Value page = query({{"filter", parse_json(filter_json)}, {"sort", sort}});
    std::vector<std::string> found = ids_of(page);
    EXPECT_EQ(page["total"], found.size()) << filter_json;
    return found;
  }

  // `count` items without files, imported at 1, 2, ... in one transaction.
  void add_rows(int count) {
    ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) -> Result<void> {
      for (int i = 1; i <= count; ++i) {
        model::Item item;
        // Starting from 100000 keeps the ids at six digits, so their text order is also their
        // numeric order: r100001 comes before r100010.
        item.id = "r" + std::to_string(100000 + i);
        // Name and size are the same in each row, so sorting by either leaves the order to the id.
        item.display_name = "row";
        item.file_name = "row.bin";
        item.imported_at = i;
        // A failed insert leaves the lambda with its error, which the ASSERT_TRUE around the
        // transaction then reports.
        VESPOLIN_TRY(repository::items::insert(c, item, "hash", ""));
      }
      return {};
    }));
  }
};

// Four items whose sort keys tie in pairs, so every order shows its id tie-break.
class ItemsSortTest : public ItemsQueryTest,
                      public testing::WithParamInterface<std::pair<const char*, std::vector<std::string>>> {
 protected:
  void SetUp() override {
    add_item(
        {.id = "i1", .display_name = "apple", .size = 10, .imported_at = 100, .modified_at = 300, .created_at = 200});
    // Differs from i1 in name only by case, and the name orders treat the two as equal: by bytes
    // the capital A would put i2 first in nameAsc, but i1 is expected there.
    add_item(
        {.id = "i2", .display_name = "Apple", .size = 10, .imported_at = 100, .modified_at = 100, .created_at = 200});
    add_item(
        {.id = "i3", .display_name = "banana", .size = 5, .imported_at = 200, .modified_at = 200, .created_at = 100});
    add_item(
        {.id = "i4", .display_name = "cherry", .size = 20, .imported_at = 50, .modified_at = 300, .created_at = 300});
  }
};

TEST_P(ItemsSortTest, OrdersByKeyThenId) { EXPECT_EQ(ids("{}", GetParam().first), GetParam().second); }

// Each descending list is its ascending partner reversed, ties included. The id follows the
// direction of the key: i1 and i2 share the import time 100 and come as i2, i1 in importedDesc but
// as i1, i2 in importedAsc. An id order that stayed ascending in both would fail here.
INSTANTIATE_TEST_SUITE_P(Sorts, ItemsSortTest,
                         testing::Values(std::pair{"importedDesc", std::vector<std::string>{"i3", "i2", "i1", "i4"}},
                                         std::pair{"importedAsc", std::vector<std::string>{"i4", "i1", "i2", "i3"}},
                                         std::pair{"modifiedDesc", std::vector<std::string>{"i4", "i1", "i3", "i2"}},
                                         std::pair{"modifiedAsc", std::vector<std::string>{"i2", "i3", "i1", "i4"}},
                                         std::pair{"createdDesc", std::vector<std::string>{"i4", "i2", "i1", "i3"}},
                                         std::pair{"createdAsc", std::vector<std::string>{"i3", "i1", "i2", "i4"}},
                                         std::pair{"nameAsc", std::vector<std::string>{"i1", "i2", "i3", "i4"}},
                                         std::pair{"nameDesc", std::vector<std::string>{"i4", "i3", "i2", "i1"}},
                                         std::pair{"sizeDesc", std::vector<std::string>{"i4", "i2", "i1", "i3"}},
                                         std::pair{"sizeAsc", std::vector<std::string>{"i3", "i1", "i2", "i4"}}));

// A small catalogue that every filter key can tell apart.
class ItemsFilterTest : public ItemsQueryTest,
                        public testing::WithParamInterface<std::pair<std::string, std::vector<std::string>>> {
 protected:
  // Import times fall from 600 for n1 to 100 for z1, so under the default importedDesc the
  // expected lists read n1, p1, d1, o1, x1, z1 with the filtered ones left out.
  void SetUp() override {
    t1_ = add_tag("t1");
    t2_ = add_tag("t2");
    add_item({.id = "n1",
              .display_name = "meeting notes",
              .ext = "md",
              .kind = ItemKind::Note,
              .content = "議事録 budget plan",
              .imported_at = 600,
              .modified_at = 100,
              .created_at = 100});
    add_item({.id = "p1",
              .display_name = "photo",
              .ext = "jpg",
              .kind = ItemKind::Image,
              .latitude = 35.0,
              .longitude = 139.0,
              .imported_at = 500,
              .modified_at = 200,
              .created_at = 150});
    // Modified at 199, one below the upper bound of the modified range case, while p1 sits right
    // on it at 200.
    add_item({.id = "d1",
              .display_name = "report",
              .ext = "pdf",
              .imported_at = 400,
              .modified_at = 199,
              .created_at = 300});
    add_item({.id = "o1", .display_name = "archive", .ext = "zip", .kind = ItemKind::Other, .imported_at = 300});
    // Has a latitude without a longitude, which hasLocation does not accept as a position. Its
    // name holds the two LIKE wildcards.
    add_item({.id = "x1",
              .display_name = "50%_off sale",
              .ext = "png",
              .kind = ItemKind::Image,
              .latitude = 10.0,
              .imported_at = 200});
    // As a LIKE pattern, 50%_off would match this name too, with % empty and _ taking the second
    // 0. The search for that text must find x1 alone.
    add_item({.id = "z1", .display_name = "500off", .ext = "png", .kind = ItemKind::Image, .imported_at = 100});
    // n1 ends up with both tags, p1 with the first, o1 and z1 with the second, and d1 and x1 with
    // none.
    for (const char* id : {"n1", "p1"}) tag_item(id, t1_);
    for (const char* id : {"n1", "o1", "z1"}) tag_item(id, t2_);
    // o1 keeps its tag in the trash, so the tag cases also show that trashed items stay out by
    // default.
    call_ok("items_trash", {{"ids", {"o1"}}});
  }

  // The filter text with $t1 and $t2 replaced by the tag ids.
  std::string resolve(std::string text) const {
    // The test parameters are built before a fixture exists, when the tag ids are not yet known,
    // so the filters carry placeholders. The 3 below is the length of either placeholder.
    for (auto [name, id] : {std::pair{"$t1", t1_}, std::pair{"$t2", t2_}}) {
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, 3, id);
    }
    return text;
  }

  std::string t1_;
  std::string t2_;
};

// The text cases show where a search looks. "ph" finds p1 by its name, but the two characters 議事,
// which stand only in the content of n1, find nothing, while the three of "udg" are found inside
// its word budget. Case is ignored. Blanks around the text are dropped, the ideographic space
// included, and a text of blanks alone filters nothing. A NUL does not end the text: "report"
// followed by NUL and "zz" must not find d1.
TEST_P(ItemsFilterTest, KeepsExactlyTheMatchingItems) {
  EXPECT_EQ(ids(resolve(GetParam().first)), GetParam().second) << GetParam().first;
}

// Time ranges include their start and exclude their end: modified from 100 to 200 keeps n1 at 100
// and d1 at 199 but not p1 at 200. An empty ids list matches nothing, while an empty tagIds list
// sets no condition. A tag given twice in "and" mode counts once, so p1 still matches with its
// single tag. untaggedOnly together with a tag is a contradiction and gives an empty page.
// Different keys narrow each other.
INSTANTIATE_TEST_SUITE_P(
    FilterKeys, ItemsFilterTest,
    testing::Values(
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
        std::pair{R"({"text": "report\u0000zz"})", std::vector<std::string>{}},
        std::pair{R"({"text": "議事録\u0000budget"})", std::vector<std::string>{}},
        std::pair{R"({"text": " \u3000 "})", std::vector<std::string>{"n1", "p1", "d1", "x1", "z1"}},
        std::pair{R"({"text": "arc", "inTrash": true})", std::vector<std::string>{"o1"}},
        std::pair{R"({"kinds": ["image"], "hasLocation": true, "tagIds": ["$t1"]})", std::vector<std::string>{"p1"}},
        std::pair{R"({"kinds": ["image"], "untaggedOnly": true, "text": "sale"})", std::vector<std::string>{"x1"}}));

// The unfiltered and the untagged totals are counted over whole indexes; trashed
// items, tagged or not, must still stay out of them, and an item with two tags
// must still count once.
TEST_F(ItemsQueryTest, TotalsOfTheWholeAndUntaggedViewsLeaveTheTrashOut) {
  std::string first = add_tag("first");
  std::string second = add_tag("second");
  // Import times 4 down to 1 fix the order of the expected lists.
  add_item({.id = "bare", .imported_at = 4});
  add_item({.id = "bare-trashed", .imported_at = 3});
  add_item({.id = "tagged", .imported_at = 2});
  add_item({.id = "tagged-trashed", .imported_at = 1});
  for (const char* id : {"tagged", "tagged-trashed"}) {
    tag_item(id, first);
    tag_item(id, second);
  }
  call_ok("items_trash", {{"ids", {"bare-trashed", "tagged-trashed"}}});

  // The ids helper compares the total with the number of ids, so each of these lines checks the
  // count as well as the page.
  EXPECT_EQ(ids("{}"), (std::vector<std::string>{"bare", "tagged"}));
  EXPECT_EQ(ids(R"({"untaggedOnly": true})"), std::vector<std::string>{"bare"});
  EXPECT_EQ(ids(R"({"untaggedOnly": true, "inTrash": true})"), std::vector<std::string>{"bare-trashed"});
  EXPECT_EQ(ids(R"({"inTrash": true})"), (std::vector<std::string>{"bare-trashed", "tagged-trashed"}));
}

// Pages in the far half are read from the end in the reversed order; with equal
// sort keys throughout, only the id tie-break orders them.
TEST_F(ItemsQueryTest, EveryPageIsTheSliceOfTheWholeOrder) {
  add_rows(23);
  // The import times run from 1 to 23 and differ in each row; in the name and size orders all the
  // rows tie.
  for (const char* sort : {"importedDesc", "importedAsc", "nameAsc", "nameDesc", "sizeDesc", "sizeAsc"}) {
    // All 23 rows fit the default page, so one unpaged read serves as the reference for the
    // slices.
    std::vector<std::string> whole = ids("{}", sort);
    ASSERT_EQ(whole.size(), 23u);
    // Goes two past the end. With a limit of 4, offset 21 leaves two ids and offsets 23 to 25
    // leave none; std::min keeps the iterators inside the list.
    for (int offset = 0; offset <= 25; ++offset) {
      json::Value page = query({{"filter", json::Value::object()}, {"sort", sort}, {"limit", 4}, {"offset", offset}});
      auto begin = whole.begin() + std::min(offset, 23);
      std::vector<std::string> slice(begin, whole.begin() + std::min(offset + 4, 23));
      EXPECT_EQ(ids_of(page), slice) << sort << " at " << offset;
      EXPECT_EQ(page["total"], 23);
    }
  }
}

TEST_F(ItemsQueryTest, ClampsLimitAndOffset) {
  // One row more than the largest page, so that a limit of 5000 visibly stops at 1000.
  add_rows(1001);
  // Without a limit a page holds 200. Zero and negative limits become 1, not an empty page and not
  // an unlimited one.
  const std::pair<const char*, size_t> cases[] = {
      {R"({"filter": {}})", 200},
      {R"({"filter": {}, "limit": 0})", 1},
      {R"({"filter": {}, "limit": -5})", 1},
      {R"({"filter": {}, "limit": 5000})", 1000},
      {R"({"filter": {}, "limit": 3})", 3},
  };
  for (auto [args, size] : cases) {
    json::Value page = query(parse_json(args));
    EXPECT_EQ(page["items"].size(), size) << args;
    EXPECT_EQ(page["total"], 1001) << args;
  }
  // A negative offset reads from the start.
  json::Value negative = query(parse_json(R"({"filter": {}, "sort": "importedAsc", "limit": 2, "offset": -3})"));
  EXPECT_EQ(ids_of(negative), (std::vector<std::string>{"r100001", "r100002"}));
  // Offset 5 skips the rows imported at 1 to 5, so the page begins with the sixth, r100006.
  json::Value middle = query(parse_json(R"({"filter": {}, "sort": "importedAsc", "limit": 2, "offset": 5})"));
  EXPECT_EQ(ids_of(middle), (std::vector<std::string>{"r100006", "r100007"}));
  // Past the end the page is empty, but the total still counts all matches.
  json::Value beyond = query(parse_json(R"({"filter": {}, "offset": 5000})"));
  EXPECT_TRUE(beyond["items"].empty());
  EXPECT_EQ(beyond["total"], 1001);
}

TEST_F(ItemsQueryTest, ViewsCarryTagIdsAndAnExistingThumbnail) {
  model::Item tagged = add_item({.display_name = "tagged"});
  // The later import time puts this item first on the page, where the checks below expect it at
  // index 0.
  model::Item plain = add_item({.display_name = "plain", .imported_at = 1900});
  std::string tag = add_tag("red");
  tag_item(tagged.id, tag);

  json::Value before = query({{"filter", json::Value::object()}});
  ASSERT_EQ(before["items"].size(), 2u);
  // A view is the item's own JSON plus these two fields. Comparing the whole object makes the test
  // fail when a view gains or loses a field.
  json::Value expected = model::to_json(plain);
  expected["thumbPath"] = nullptr;
  expected["tagIds"] = json::Value::array();
  EXPECT_EQ(before["items"][0], expected);
  EXPECT_EQ(before["items"][1]["tagIds"], json::Value::array({tag}));

  // Only the file is added, with no change to the row, so thumbPath must come from a look at the
  // disk during the query.
  fs::path thumb = root() / "thumbs" / (plain.id + ".webp");
  write_file(thumb, "webp");
  json::Value after = query({{"filter", json::Value::object()}});
  EXPECT_EQ(after["items"][0]["thumbPath"], thumb.string());
}

TEST_F(ItemsQueryTest, FailuresAreReported) {
  // A list of 40,000 ids makes the query itself fail, which must come back as a db error and not
  // as an empty page.
  json::Value huge = {{"filter", {{"ids", std::vector<std::string>(40'000, "x")}}}};
  EXPECT_TRUE(is_error(call("items_query", huge), "db"));
  // Without a filter the call is refused, a different kind of reply from an error.
  EXPECT_EQ(call("items_query", json::Value::object()).kind, platform::CommandReply::Kind::Refusal);
  // Closing comes last, since the checks above need an open library.
  call_ok("library_close", json::Value::object());
  EXPECT_TRUE(is_error(call("items_query", {{"filter", json::Value::object()}}), "no_library_open",
                       "ライブラリが開かれていません"));
}

class ItemsTrashTest : public CatalogFixture {
 protected:
  std::optional<int64_t> trashed_at(const std::string& id) { return stored(id).trashed_at; }
  // Changes the row and leaves the folder alone. The tests use it to age a trashed item and to
  // imitate a move that never happened.
  void set_trashed_at(const std::string& id, int64_t time) {
    ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) {
      return c.execute("UPDATE items SET trashed_at = ?2 WHERE id = ?1", {id, time});
    }));
  }
  // Both paths use the file name in the item passed in, so after a rename they still point at the
  // old name.
  fs::path live_file(const model::Item& item) { return root() / "files" / item.id / item.file_name; }
  fs::path trashed_file(const model::Item& item) { return root() / "trash" / item.id / item.file_name; }
  void trash(std::vector<std::string> ids) { EXPECT_TRUE(call_ok("items_trash", {{"ids", ids}}).is_null()); }
  void restore(std::vector<std::string> ids) { EXPECT_TRUE(call_ok("items_restore", {{"ids", ids}}).is_null()); }
};

TEST_F(ItemsTrashTest, TrashAndRestoreMoveTheFolderAndKeepTheFile) {
  LogCapture log;
  model::Item item = add_item({.display_name = "photo", .content = "pixels"});
  model::Item other = add_item({.display_name = "other"});
  // Taken before the call, so the stored time may equal it but not lie below it.
  int64_t before = library::now_epoch();

  // The unknown id is passed over without an error, and the empty log at the end shows it causes
  // no warning either.
  trash({item.id, "no-such-id"});
  ASSERT_TRUE(trashed_at(item.id));
  EXPECT_GE(*trashed_at(item.id), before);
  EXPECT_FALSE(fs::exists(root() / "files" / item.id));
  EXPECT_EQ(read_file(trashed_file(item)), "pixels");
  EXPECT_FALSE(trashed_at(other.id));
  EXPECT_TRUE(fs::exists(live_file(other)));

  restore({item.id});
  EXPECT_FALSE(trashed_at(item.id));
  EXPECT_FALSE(fs::exists(root() / "trash" / item.id));
  EXPECT_EQ(read_file(live_file(item)), "pixels");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ItemsTrashTest, TrashingAgainRenewsTheTimeAndMovesNothing) {
  model::Item item = add_item({});
  trash({item.id});
  // An old time makes the renewal visible even when both calls fall within the same tick of the
  // clock.
  set_trashed_at(item.id, 5);
  trash({item.id});
  EXPECT_GT(*trashed_at(item.id), 5);
  EXPECT_TRUE(fs::exists(trashed_file(item)));
}

TEST_F(ItemsTrashTest, RestoringALiveItemOrNothingChangesNothing) {
  model::Item item = add_item({});
  // A live item has nothing to bring back, and an empty list is accepted as a call that does
  // nothing.
  restore({item.id});
  trash({});
  EXPECT_FALSE(trashed_at(item.id));
  EXPECT_TRUE(fs::exists(live_file(item)));
}

TEST_F(ItemsTrashTest, AMissingFolderIsMarkedWithoutAWarning) {
  LogCapture log;
  // The row exists without a file on disk. There is nothing to move, so the mark is set and the
  // log stays empty.
  model::Item item = add_item({.write_file = false});
  trash({item.id});
  EXPECT_TRUE(trashed_at(item.id));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ItemsTrashTest, AMissingTargetFolderIsMadeBeforeTheMove) {
  model::Item item = add_item({});
  // Removes the parent of all trashed folders, so the move has to create it again; the same is
  // done with files before the restore.
  fs::remove_all(root() / "trash");
  trash({item.id});
  EXPECT_TRUE(fs::exists(trashed_file(item)));
  fs::remove_all(root() / "files");
  restore({item.id});
  EXPECT_TRUE(fs::exists(live_file(item)));
}

TEST_F(ItemsTrashTest, AFailedMoveIsLoggedAndTheFileIsStillFound) {
  LogCapture log;
  model::Item blocked = add_item({.display_name = "blocked", .ext = "md", .content = "text"});
  model::Item moved = add_item({.display_name = "moved"});
  // A folder cannot be renamed onto one that is not empty, so this stray file makes the move of
  // blocked fail.
  write_file(root() / "trash" / blocked.id / "stray", "x");

  // The failing item comes first, to show that its failure does not keep the next one from being
  // moved.
  trash({blocked.id, moved.id});
  // The mark is set although the file stayed, so from here on row and folder disagree.
  EXPECT_TRUE(trashed_at(blocked.id));
  EXPECT_TRUE(fs::exists(live_file(blocked)));
  EXPECT_TRUE(fs::exists(trashed_file(moved)));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::Warn);
  EXPECT_EQ(lines[0].target, "services::item_service");
  // rfind from position 0 tests for a prefix; the text after the colon is the reason for the
  // failure and is left open.
  EXPECT_EQ(lines[0].message.rfind("ゴミ箱への実体移動に失敗 (" + blocked.id + "): ", 0), 0u) << lines[0].message;
  // The file is read from where it stayed, not reported missing.
  EXPECT_EQ(call_ok("note_read", {{"id", blocked.id}}), "text");
  fs::path dest = scratch() / "out";
  fs::create_directories(dest);
  EXPECT_EQ(call_ok("items_export", {{"ids", {blocked.id}}, {"destDir", dest.string()}}), 1);
}

// A move that failed either way leaves the row and the folder apart: the check,
// its refresh and its rebuilt index take the file from where it stayed.
TEST_F(ItemsTrashTest, TheCheckFindsTheFileOfAFailedMoveWhereItStayed) {
  model::Item kept_live = add_item({.display_name = "kept in files", .ext = "md", .content = "first"});
  model::Item kept_trashed = add_item({.display_name = "kept in trash", .ext = "md", .content = "first"});
  // This has to come before the stray files. Written earlier, the stray under files would travel
  // into the trash with the folder and no longer block the restore.
  trash({kept_trashed.id});
  write_file(root() / "trash" / kept_live.id / "stray", "x");
  write_file(root() / "files" / kept_trashed.id / "stray", "x");
  // Both calls succeed in the row and fail on disk, which leaves one item marked with its file
  // under files and the other unmarked with its file under trash. The assertions below confirm
  // that state before the check runs.
  trash({kept_live.id});
  restore({kept_trashed.id});
  ASSERT_TRUE(trashed_at(kept_live.id));
  ASSERT_TRUE(fs::exists(live_file(kept_live)));
  ASSERT_FALSE(trashed_at(kept_trashed.id));
  ASSERT_TRUE(fs::exists(trashed_file(kept_trashed)));
  // The new text has 13 bytes against the 5 of "first", so a refreshed size is easy to tell from a
  // stale one.
  write_file(live_file(kept_live), "changed words");
  write_file(trashed_file(kept_trashed), "changed words");

  json::Value report = call_ok("library_check", json::Value::object());
  EXPECT_EQ(json::write(report["missing"]), "[]");
  EXPECT_EQ(report["refreshed"], 2);
  EXPECT_EQ(stored(kept_live.id).size, 13);
  EXPECT_EQ(stored(kept_trashed.id).size, 13);
  std::vector<std::string> matches = fts_matches("\"changed words\"");
  // The test depends neither on the order of the matches nor on how the two ids compare, so both
  // lists are sorted.
  std::ranges::sort(matches);
  std::vector<std::string> both{kept_live.id, kept_trashed.id};
  std::ranges::sort(both);
  EXPECT_EQ(matches, both);
}

TEST_F(ItemsTrashTest, DeleteRemovesFilesRowsTagsLinksAndTheFullTextRow) {
  model::Item doomed = add_item({.display_name = "doomed", .ext = "md", .content = "unique phrase"});
  model::Item kept = add_item({.display_name = "kept", .ext = "md", .content = "unique phrase"});
  model::Item trashed = add_item({.display_name = "trashed"});
  std::string tag = add_tag("red");
  tag_item(doomed.id, tag);
  tag_item(kept.id, tag);
  // Links in both directions, so that deleting one item has to remove rows where it is the source
  // and rows where it is the target.
  link(doomed.id, kept.id);
  link(kept.id, doomed.id);
  trash({trashed.id});
  write_file(root() / "thumbs" / (doomed.id + ".webp"), "webp");
  write_file(root() / "thumbs" / (kept.id + ".webp"), "webp");

  // Takes a live item, a trashed one and an unknown id in one call, so files go from both folders
  // and the unknown id does no harm.
  EXPECT_TRUE(call_ok("items_delete_permanently", {{"ids", {doomed.id, trashed.id, "no-such-id"}}}).is_null());
  EXPECT_FALSE(fs::exists(root() / "files" / doomed.id));
  EXPECT_FALSE(fs::exists(root() / "trash" / trashed.id));
  EXPECT_FALSE(fs::exists(root() / "thumbs" / (doomed.id + ".webp")));
  EXPECT_TRUE(fs::exists(root() / "thumbs" / (kept.id + ".webp")));
  EXPECT_TRUE(fs::exists(live_file(kept)));
  for (const auto& id : {doomed.id, trashed.id}) {
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM items WHERE id = ?1", id), 0);
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM items_fts_map WHERE item_id = ?1", id), 0);
  }
  // The row left is the one that ties the tag to kept.
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM item_tags WHERE tag_id = ?1", tag), 1);
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM item_links WHERE from_id = ?1 OR to_id = ?1", kept.id), 0);
  // The full-text index is asked directly first, because a query by text could hide a stale index
  // row whose item is gone.
  EXPECT_EQ(fts_matches("\"unique phrase\""), std::vector<std::string>{kept.id});
  json::Value found = call_ok("items_query", {{"filter", {{"text", "unique"}}}});
  EXPECT_EQ(ids_of(found), std::vector<std::string>{kept.id});
}

TEST_F(ItemsTrashTest, DeleteNeverFollowsSymbolicLinksOutOfTheItemFolder) {
  model::Item inner = add_item({.display_name = "inner"});
  // Made without a file because its folder name is needed for the link: creating one where a
  // folder exists would fail.
  model::Item whole = add_item({.display_name = "whole", .write_file = false});
  fs::path outside = scratch() / "outside";
  write_file(outside / "precious", "keep me");
  // One link sits inside an item folder and the other stands in place of an item folder. Deleting
  // must remove the links themselves and leave their target.
  fs::create_directory_symlink(outside, root() / "files" / inner.id / "escape");
  fs::create_directory_symlink(outside, root() / "files" / whole.id);

  call_ok("items_delete_permanently", {{"ids", {inner.id, whole.id}}});
  EXPECT_FALSE(fs::exists(root() / "files" / inner.id));
  // is_symlink asks about the entry itself, whereas exists would follow the link and answer for
  // its target.
  EXPECT_FALSE(fs::is_symlink(root() / "files" / whole.id));
  EXPECT_EQ(read_file(outside / "precious"), "keep me");
}

// The check offers to delete the items it finds missing. One is missing when
// the lookup cannot tell its file, as when its folder holds two files under
// other names: deleting it removes neither, and its folder stays, listed among
// the folders without an item.
TEST_F(ItemsTrashTest, DeletingAMissingItemKeepsTheFilesItsFolderStillHolds) {
  model::Item missing = add_item({.display_name = "gone", .write_file = false});
  // Both files carry the .txt extension that the fixture gives by default, so neither stands out
  // as the item's renamed file.
  write_file(root() / "files" / missing.id / "one.txt", "one");
  write_file(root() / "files" / missing.id / "two.txt", "two");
  json::Value before = call_ok("library_check", json::Value::object());
  // Confirms the starting point: without a missing item the deletion below would test something
  // else.
  ASSERT_EQ(before["missing"].size(), 1u);

  call_ok("items_delete_permanently", {{"ids", {missing.id}}});
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM items WHERE id = ?1", missing.id), 0);
  EXPECT_EQ(read_file(root() / "files" / missing.id / "one.txt"), "one");
  EXPECT_EQ(read_file(root() / "files" / missing.id / "two.txt"), "two");
  json::Value after = call_ok("library_check", json::Value::object());
  EXPECT_EQ(after["orphanDirs"], json::Value::array({(root() / "files" / missing.id).string()}));
}

// A file of the user's in the folder of an item whose own file is gone is not the
// item's under another name: no command writes, renames or deletes it as the
// item's, the refresh takes nothing of it into the row, and the item stays missing.
TEST_F(ItemsTrashTest, AUsersFileBesideAMissingItemIsNeverTakenForIt) {
  model::Item note = add_item({.display_name = "note", .ext = "md", .kind = ItemKind::Note, .write_file = false});
  model::Item picture =
      add_item({.display_name = "picture", .ext = "png", .kind = ItemKind::Image, .write_file = false});
  // Each of these files has an extension other than its item's, .txt beside .md and .png, and is
  // alone in the folder.
  const fs::path precious = root() / "files" / note.id / "precious.txt";
  const fs::path diary = root() / "files" / picture.id / "my diary.txt";
  write_file(precious, "PRECIOUS");
  write_file(diary, "dear diary");

  call_ok("items_refresh_external", json::Value::object());
  EXPECT_EQ(stored(picture.id).file_name, picture.file_name);
  // Counted before the write below, which gives the note a file again.
  EXPECT_EQ(call_ok("library_check", json::Value::object())["missing"].size(), 2u);
  // Any reply but success will do here; what matters is that the diary is not renamed.
  EXPECT_NE(call("item_rename", {{"id", picture.id}, {"name", "renamed"}}).kind, platform::CommandReply::Kind::Ok);
  // Writes the note under its own file name, beside the user's file and not over it.
  call_ok("note_write", {{"id", note.id}, {"content", "the note's text"}});
  call_ok("items_delete_permanently", {{"ids", {picture.id}}});

  EXPECT_EQ(read_file(precious), "PRECIOUS");
  EXPECT_EQ(read_file(diary), "dear diary");
  EXPECT_EQ(read_file(live_file(note)), "the note's text");
  // Only the picture's folder is listed: its row is gone and the diary keeps the folder. The note
  // still has its row, so its folder belongs to an item.
  EXPECT_EQ(call_ok("library_check", json::Value::object())["orphanDirs"],
            json::Value::array({(root() / "files" / picture.id).string()}));
}

// A rename cut short leaves the file under its new name; what a file manager or
// the user put beside it does not hide it.
TEST_F(ItemsTrashTest, ARenameCutShortIsFoundBesideOtherFilesOfTheFolder) {
  model::Item item = add_item({.display_name = "before", .ext = "png", .kind = ItemKind::Image});
  // Renames on disk only, so the row still holds the old name, as after a rename that stopped
  // between file and row.
  fs::rename(live_file(item), root() / "files" / item.id / "after.png");
  write_file(root() / "files" / item.id / ".DS_Store", "finder");
  write_file(root() / "files" / item.id / "notes.txt", "mine");

  EXPECT_EQ(json::write(call_ok("library_check", json::Value::object())["missing"]), "[]");
  // The check also writes the name it found into the row, and the rename that follows starts from
  // there.
  EXPECT_EQ(stored(item.id).file_name, "after.png");
  call_ok("item_rename", {{"id", item.id}, {"name", "again"}});
  // "content" is the text the fixture writes by default, so this is the item's original file under
  // its third name.
  EXPECT_EQ(read_file(root() / "files" / item.id / "again.png"), "content");
  EXPECT_EQ(read_file(root() / "files" / item.id / "notes.txt"), "mine");
}

// What the item's folders hold of it goes, wherever the lookup finds its file
// and under whatever name: a rename or a move into the trash cut short, a
// save's leftover.
TEST_F(ItemsTrashTest, DeleteRemovesTheItemsFileWhereTheLookupFindsIt) {
  model::Item renamed = add_item({.display_name = "before"});
  fs::rename(live_file(renamed), root() / "files" / renamed.id / "after.txt");
  // A leftover of an unfinished save, named after the renamed file. If it stayed, the folder could
  // not go and would be listed as having no item.
  write_file(root() / "files" / renamed.id / ".after.txt.tmp-12-0", "unsaved");
  model::Item unmoved = add_item({.display_name = "unmoved"});
  // Only the row says trashed while the file is still under files, so a deletion that looked in
  // the trash alone would miss it.
  set_trashed_at(unmoved.id, 5);

  call_ok("items_delete_permanently", {{"ids", {renamed.id, unmoved.id}}});
  for (const std::string& id : {renamed.id, unmoved.id}) {
    EXPECT_FALSE(fs::exists(root() / "files" / id)) << id;
    EXPECT_FALSE(fs::exists(root() / "trash" / id)) << id;
  }
  EXPECT_EQ(json::write(call_ok("library_check", json::Value::object())["orphanDirs"]), "[]");
}

// A deletion cut short after the files went and before the rows did (here by a
// failing transaction, as by a crash) is finished by the next open of the
// library, and by the check.
TEST_F(ItemsTrashTest, ADeletionCutShortIsFinishedByTheNextOpenAndByTheCheck) {
  // A failed assertion inside a lambda leaves only the lambda, so the test itself would go on.
  auto execute = [&](const char* sql) {
    ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) { return c.execute_batch(sql); }));
  };
  // Each round makes and deletes an item of its own, so the two ways of finishing are tested
  // apart.
  for (const std::string finisher : {"library_open", "library_check"}) {
    SCOPED_TRACE(finisher);
    model::Item doomed = add_item({.display_name = "doomed"});
    // The trigger aborts the delete of the row, and with it the transaction, after the files have
    // been removed.
    execute("CREATE TRIGGER cut_short BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'cut short'); END");
    ASSERT_TRUE(is_error(call("items_delete_permanently", {{"ids", {doomed.id}}}), "db"));
    // The files go before the rows. What is left after the failure is a row without files, the
    // state the two finishers must recognise.
    ASSERT_FALSE(fs::exists(root() / "files" / doomed.id));
    // Has to go before the finisher runs, as it would block that delete as well.
    execute("DROP TRIGGER cut_short");

    if (finisher == "library_open") {
      call_ok("library_close", json::Value::object());
      call_ok("library_open", {{"path", root().string()}});
    } else {
      // The check already reports nothing missing, so it completes the deletion itself and does
      // not offer the item to the user.
      EXPECT_EQ(json::write(call_ok("library_check", json::Value::object())["missing"]), "[]");
    }
    EXPECT_EQ(count_rows("SELECT COUNT(*) FROM items WHERE id = ?1", doomed.id), 0);
    // A second look, after either finisher, shows that no row without a file and no folder without
    // an item remains.
    json::Value report = call_ok("library_check", json::Value::object());
    EXPECT_EQ(json::write(report["missing"]), "[]");
    EXPECT_EQ(json::write(report["orphanDirs"]), "[]");
  }
}

class ItemsExportTest : public CatalogFixture {
 protected:
  // The base class is constructed before the members, so scratch can already be called in the
  // initialiser.
  ItemsExportTest() : dest_(scratch() / "out") { fs::create_directories(dest_); }

  // Hands back the raw reply instead of requiring success, since some of the tests expect an
  // error.
  platform::CommandReply export_items(std::vector<std::string> ids, const fs::path& dest) {
    return call("items_export", {{"ids", ids}, {"destDir", dest.string()}});
  }

  std::vector<std::string> dest_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dest_)) names.push_back(entry.path().filename().string());
    // A directory iterator has no defined order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dest_;
};

TEST_F(ItemsExportTest, TakenNamesGetTheNextFreeNumber) {
  model::Item first = add_item({.display_name = "photo", .ext = "jpg", .content = "one"});
  model::Item second = add_item({.display_name = "photo", .ext = "jpg", .content = "two"});
  // The first item is asked for twice and is copied twice: it takes photo.jpg, the second item
  // gets number 2, and the repeat gets number 3.
  auto copied = export_items({first.id, second.id, first.id}, dest_);
  ASSERT_TRUE(test_support::is_ok(copied));
  EXPECT_EQ(copied.value, 3);
  // The plain name comes last because a space sorts before a dot.
  EXPECT_EQ(dest_names(), (std::vector<std::string>{"photo (2).jpg", "photo (3).jpg", "photo.jpg"}));
  EXPECT_EQ(read_file(dest_ / "photo.jpg"), "one");
  EXPECT_EQ(read_file(dest_ / "photo (2).jpg"), "two");
  EXPECT_EQ(read_file(dest_ / "photo (3).jpg"), "one");
}

TEST_F(ItemsExportTest, TrashedItemsAreCopiedAndMissingFilesSkipped) {
  model::Item trashed = add_item({.display_name = "old", .content = "old"});
  model::Item missing = add_item({.display_name = "gone", .write_file = false});
  call_ok("items_trash", {{"ids", {trashed.id}}});
  // Only the trashed item has a file to copy. The missing one and the unknown id are skipped
  // without an error and left out of the count.
  auto copied = export_items({missing.id, trashed.id, "no-such-id"}, dest_);
  EXPECT_EQ(copied.value, 1);
  EXPECT_EQ(read_file(dest_ / "old.txt"), "old");
}

TEST_F(ItemsExportTest, NeverWritesThroughALinkAtTheTargetName) {
  model::Item item = add_item({.display_name = "photo", .ext = "jpg", .content = "new"});
  fs::path victim = scratch() / "victim.jpg";
  write_file(victim, "precious");
  fs::create_symlink(victim, dest_ / "photo.jpg");
  // This link points to nothing. A test with exists would call the name free, and writing to it
  // would create nowhere.jpg outside the destination. Both linked names count as taken, so the
  // copy gets number 3.
  fs::create_symlink(scratch() / "nowhere.jpg", dest_ / "photo (2).jpg");

  EXPECT_EQ(export_items({item.id}, dest_).value, 1);
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_FALSE(fs::exists(scratch() / "nowhere.jpg"));
  EXPECT_EQ(read_file(dest_ / "photo (3).jpg"), "new");
}

TEST_F(ItemsExportTest, AFailedCopyLeavesNoPartialFile) {
  model::Item small = add_item({.display_name = "small", .content = "ok"});
  model::Item large = add_item({.display_name = "large", .content = std::string(4096, 'x')});
  // A file-size limit makes the write fail half-way, even for root.
  std::signal(SIGXFSZ, SIG_IGN);
  // Going over the limit raises SIGXFSZ, which ends the process by default; with the signal
  // ignored, the write returns an error instead.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // Only the soft limit is lowered, so it can be raised again without special rights. 1024 lies
  // between the 2 bytes of small and the 4096 of large.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto copied = export_items({small.id, large.id}, dest_);
  // The limit holds for the whole process, so it is put back before the checks, which may write
  // output of their own.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_TRUE(is_error(copied, "io"));
  // The copy made before the failure stays; only the unfinished file is removed.
  EXPECT_EQ(dest_names(), std::vector<std::string>{"small.txt"});
}

TEST_F(ItemsExportTest, ADestinationThatIsNoFolderIsRefused) {
  model::Item item = add_item({});
  fs::path file = scratch() / "file";
  write_file(file, "");
  // One path exists but is a plain file, the other does not exist. Both get the same message, and
  // the export does not create the folder.
  for (const fs::path& dest : {file, scratch() / "missing"}) {
    EXPECT_TRUE(
        is_error(export_items({item.id}, dest), "invalid_input", "書き出し先フォルダがありません: " + dest.string()));
  }
}

}  // namespace
}  // namespace vespolin::commands

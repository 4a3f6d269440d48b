/*
 * Runs the migration of item folders inside the test process, against a real library and Eagle
 * folders written to disk. A test writes folders, passes them to migrate_one or queues them in a
 * MigrationGroup, then compares the counters, the returned message and the rows read back by SQL.
 * The counters and the map from tag names to ids belong to the fixture and carry over from one
 * call to the next, so expected counts are totals for the test so far and the order of calls
 * matters.
 */
#include "lodestow/migration.h"

#include <gtest/gtest.h>

#include "support/eagle_library.h"
#include "support/item_files.h"
#include "support/library_fixture.h"
#include "support/must.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;
using test_support::must;
using test_support::write_eagle_item;
using test_support::write_file;
using Strings = std::vector<std::string>;

class MigrationTest : public testing::Test {
 protected:
  library::Library& library() { return target_.library(); }
  fs::path eagle() const { return eagle_.path() / "Eagle.library"; }

  // Goes through the fixture's library, tag map and counters, so successive calls behave like
  // folders of one run. On failure the result holds the text for the user.
  Result<void, std::string> migrate(const fs::path& item_folder) {
    return migrate_one(library(), item_folder, tag_ids_by_name_, counters_);
  }

  // One text column of a query's rows.
  Strings texts(std::string_view sql, const std::vector<repository::Param>& params = {}) {
    // must unwraps the result, so callers get plain strings to compare. The queries order their
    // rows, since SQL promises no order without it.
    return must(library().db().with([&](repository::Connection& connection) {
      return connection.query<std::string>(sql, params, [](const repository::Row& row) { return row.text(0); });
    }));
  }
  Strings item_file_names() { return texts("SELECT file_name FROM items ORDER BY file_name"); }
  Strings tag_names() { return texts("SELECT name FROM tags ORDER BY name"); }
  // Finds items by file name, not by id: the tags of several items with the same file name would
  // come back as one list.
  Strings tags_of(std::string_view file_name) {
    return texts(
        "SELECT t.name FROM items i JOIN item_tags it ON it.item_id = i.id JOIN tags t ON t.id = it.tag_id "
        "WHERE i.file_name = ?1 ORDER BY t.name",
        {file_name});
  }

  test_support::OpenLibrary target_;
  test_support::TempDir eagle_;
  // Tag ids are valid for one database only, so a map filled here must not be used with tags of
  // another library.
  TagIdsByName tag_ids_by_name_;
  MigrationCounters counters_;
};

TEST_F(MigrationTest, ImportsTheNamedFileWithItsTagsAndReusesTagsByName) {
  fs::path first = write_eagle_item(eagle(), "K1.info", R"({"name":"photo","ext":"jpg","tags":["travel","sea"]})",
                                    {{"photo.jpg", "first"}, {"photo_thumbnail.png", "thumb"}});
  fs::path second =
      write_eagle_item(eagle(), "K2.info", R"({"name":"memo","ext":"txt","tags":["sea"]})", {{"memo.txt", "second"}});
  ASSERT_TRUE(migrate(first));
  // A name already met in this run is taken from the map, not from the database.
  test_support::execute_sql(library(), "UPDATE tags SET name = 'renamed' WHERE name = 'sea'");
  // The second folder's "sea" is found in the map and gives the id of the row now called
  // "renamed". A search in the database would have found no "sea" and created a third tag.
  ASSERT_TRUE(migrate(second));

  EXPECT_EQ(counters_, (MigrationCounters{.imported = 2}));
  EXPECT_EQ(item_file_names(), (Strings{"memo.txt", "photo.jpg"}));
  EXPECT_EQ(tags_of("photo.jpg"), (Strings{"renamed", "travel"}));
  EXPECT_EQ(tags_of("memo.txt"), (Strings{"renamed"}));
  EXPECT_EQ(tag_names(), (Strings{"renamed", "travel"}));
}

TEST_F(MigrationTest, TrimsTagNamesAndGivesNamesOfOneTagOneAssignment) {
  // Six names that come down to two tags: blank ones are dropped, spaces are trimmed, and case
  // does not make a new tag. The bytes E3 80 80 are U+3000, the ideographic space, which is
  // trimmed like an ordinary one.
  fs::path folder = write_eagle_item(eagle(), "K1.info",
                                     "{\"tags\":[\" travel \",\"travel\",\"\",\"  \",\"Travel\",\"\xE3\x80\x80"
                                     "sea\"]}",
                                     {{"a.png", "png bytes"}});
  ASSERT_TRUE(migrate(folder));

  EXPECT_EQ(tag_names(), (Strings{"sea", "travel"}));
  EXPECT_EQ(tags_of("a.png"), (Strings{"sea", "travel"}));
  // The map keeps trimmed spellings: travel, Travel and sea. The first two lead to the same id,
  // and the tag keeps the spelling that came first.
  ASSERT_EQ(tag_ids_by_name_.size(), 3u);
  EXPECT_EQ(tag_ids_by_name_.at("travel"), tag_ids_by_name_.at("Travel"));
}

TEST_F(MigrationTest, ChoosesTheFirstListedFileWhenTheNamedOneIsNotThere) {
  struct Case {
    const char* metadata;
    std::vector<test_support::NamedFile> files;
    // Null where either file may be picked, because the order of a directory listing is not fixed.
    // Then only the number of imported items is checked.
    const char* imported;
  };
  // The second case has the named b.png beside a.png and c.png, so the name must win over the
  // listing. In the third, photo.jpg is not there and the thumbnail may not stand in for it, which
  // leaves other.jpg.
  const Case cases[] = {
      {"{}", {{"a.png", "1"}}, "a.png"},
      {R"({"name":"b","ext":"png"})", {{"a.png", "6"}, {"b.png", "7"}, {"c.png", "8"}}, "b.png"},
      {R"({"name":"photo","ext":"jpg"})", {{"photo_thumbnail.png", "2"}, {"other.jpg", "3"}}, "other.jpg"},
      {R"({"name":"photo","ext":""})", {{"photo", "4"}, {"photo.", "4b"}}, nullptr},
      {R"({"name":"","ext":"png"})", {{".png", "5"}}, ".png"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metadata);
    // A fresh library for each case, so the query below sees one item. The tag map is still the
    // fixture's, which works because no case has tags; ids from one library would be wrong in the
    // next.
    test_support::OpenLibrary target;
    MigrationCounters counters;
    fs::path folder = write_eagle_item(eagle(), "C" + std::to_string(index++) + ".info", c.metadata, c.files);
    ASSERT_TRUE(migrate_one(target.library(), folder, tag_ids_by_name_, counters));
    EXPECT_EQ(counters.imported, 1u);
    auto names = must(target.library().db().with([](repository::Connection& connection) {
      return connection.query<std::string>("SELECT file_name FROM items", {},
                                           [](const repository::Row& row) { return row.text(0); });
    }));
    ASSERT_EQ(names.size(), 1u);
    if (c.imported != nullptr) {
      EXPECT_EQ(names[0], c.imported);
    }
  }
}

TEST_F(MigrationTest, NamesFromMetadataNeverReachOutsideTheItemFolder) {
  // Files beside the Eagle library that a hostile name points at.
  write_file(eagle_.path() / "secret.txt", "secret");
  // This is where the second name leads: from images/H1.info, ../secret.txt is images/secret.txt,
  // a file that really exists and could be read by mistake.
  write_file(eagle() / "images" / "secret.txt", "secret in images");
  const char* metadata[] = {
      R"({"name":"../../secret","ext":"txt"})",
      R"({"name":"../secret","ext":"txt"})",
      R"({"name":"x","ext":"txt/../../../secret.txt"})",
      R"({"name":"own.txt\u0000","ext":"ignored"})",
  };
  int index = 0;
  for (const char* text : metadata) {
    SCOPED_TRACE(text);
    // The index makes each content different. With equal contents the later folders would merge
    // into the first and the count of four imports would not be reached.
    fs::path folder = write_eagle_item(eagle(), "H" + std::to_string(index) + ".info", text,
                                       {{"own.txt", "own content " + std::to_string(index)}});
    ++index;
    ASSERT_TRUE(migrate(folder));
  }
  EXPECT_EQ(counters_.imported, 4u);
  EXPECT_EQ(item_file_names(), (Strings{"own.txt", "own.txt", "own.txt", "own.txt"}));
  // The excerpt holds text taken from the file, so a file read from outside would show here even
  // if it were stored under a harmless name.
  EXPECT_TRUE(texts("SELECT id FROM items WHERE excerpt LIKE 'secret%'").empty());
}

TEST_F(MigrationTest, OutcomesThatOnlyMoveACounter) {
  fs::path deleted =
      write_eagle_item(eagle(), "D.info", R"({"isDeleted":true,"tags":["never"]})", {{"a.png", "deleted"}});
  fs::path thumbnail_only = write_eagle_item(eagle(), "T.info", R"({"name":"photo","ext":"jpg","tags":["never"]})",
                                             {{"photo_thumbnail.png", "thumb"}});
  fs::path empty = write_eagle_item(eagle(), "E.info", R"({"tags":["never"]})");
  // The folder is not empty after this, but a subfolder is no file to import, so it still counts
  // as a missing file.
  fs::create_directory(empty / "sub");

  for (const fs::path& folder : {deleted, thumbnail_only, empty}) EXPECT_TRUE(migrate(folder)) << folder;

  EXPECT_EQ(counters_, (MigrationCounters{.deleted_skipped = 1, .file_missing = 2}));
  EXPECT_TRUE(item_file_names().empty());
  // None of the three folders left its "never" tag behind: tags are created only once there is a
  // file to import.
  EXPECT_TRUE(tag_names().empty());
}

TEST_F(MigrationTest, UnreadableMetadataIsAMessageAndMovesNoCounter) {
  // Written with write_file instead of write_eagle_item, so the folder has a file but no
  // metadata.json.
  fs::path missing = eagle() / "images" / "M.info";
  write_file(missing / "a.png", "a");
  fs::path not_utf8 = write_eagle_item(eagle(), "U.info", "{\"name\":\"\xFF\"}", {{"b.png", "b"}});
  fs::path null_name = write_eagle_item(eagle(), "N.info", R"({"name":null})", {{"c.png", "c"}});
  fs::path twice = write_eagle_item(eagle(), "T.info", R"({"name":"a","name":"b"})", {{"d.png", "d"}});

  auto message = migrate(missing);
  ASSERT_FALSE(message);
  EXPECT_TRUE(message.error().starts_with("metadata 読み込み: ")) << message.error();
  EXPECT_NE(message.error().find("No such file or directory"), std::string::npos) << message.error();
  // The byte FF cannot occur in UTF-8. The message begins with the prefix for reading, not the one
  // for parsing, so the encoding is checked before the JSON is.
  message = migrate(not_utf8);
  ASSERT_FALSE(message);
  EXPECT_TRUE(message.error().starts_with("metadata 読み込み: ")) << message.error();
  message = migrate(null_name);
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error(), "metadata 解析: invalid type: null, expected a string at line 1 column 12");
  message = migrate(twice);
  ASSERT_FALSE(message);
  EXPECT_TRUE(message.error().starts_with("metadata 解析: ")) << message.error();

  // A failed read or parse is reported through the message alone; the folder is not also counted
  // as a missing file.
  EXPECT_EQ(counters_, MigrationCounters{});
  EXPECT_TRUE(item_file_names().empty());
}

TEST_F(MigrationTest, SameContentGivesItsTagsToTheItemAlreadyThere) {
  fs::path first =
      write_eagle_item(eagle(), "A.info", R"({"name":"a","ext":"png","tags":["one"]})", {{"a.png", "same bytes"}});
  fs::path second = write_eagle_item(eagle(), "B.info", R"({"name":"b","ext":"png","tags":["two","one"]})",
                                     {{"b.png", "same bytes"}});
  fs::path untagged = write_eagle_item(eagle(), "C.info", "{}", {{"c.png", "same bytes"}});
  // The order matters: the first folder creates the item and the other two find its content
  // already there. The tag "one", already on the item, must not fail when given again, and a copy
  // without tags still counts as merged.
  for (const fs::path& folder : {first, second, untagged}) ASSERT_TRUE(migrate(folder)) << folder;

  EXPECT_EQ(counters_, (MigrationCounters{.imported = 1, .tag_merged = 2}));
  EXPECT_EQ(item_file_names(), (Strings{"a.png"}));
  EXPECT_EQ(tags_of("a.png"), (Strings{"one", "two"}));
}

TEST_F(MigrationTest, ContentOnlyInTheTrashIsImportedAgain) {
  // The trashed item has the same bytes as the new file. A match in the trash does not count as a
  // duplicate, so a second item appears and the old row stays.
  test_support::put_item(library(), {.id = "01trashed", .file_name = "old.png", .content = "bytes", .trashed = true});
  fs::path folder = write_eagle_item(eagle(), "A.info", "{}", {{"new.png", "bytes"}});
  ASSERT_TRUE(migrate(folder));
  EXPECT_EQ(counters_, (MigrationCounters{.imported = 1}));
  EXPECT_EQ(item_file_names(), (Strings{"new.png", "old.png"}));
}

TEST_F(MigrationTest, FailuresAfterTheFileWasChosen) {
  // A file the import cannot copy (files/ is no folder) and that no item holds.
  fs::path uncopyable = write_eagle_item(eagle(), "A.info", R"({"tags":["kept"]})", {{"a.png", "a"}});
  fs::remove_all(target_.root() / "files");
  write_file(target_.root() / "files", "not a folder");
  auto message = migrate(uncopyable);
  ASSERT_FALSE(message);
  EXPECT_TRUE(message.error().starts_with("取り込めません: I/O エラー: ")) << message.error();
  // A file that was found but could not be copied moves file_missing as well as giving a message.
  EXPECT_EQ(counters_, (MigrationCounters{.file_missing = 1}));
  // Tags made before the failure stay.
  EXPECT_EQ(tag_names(), (Strings{"kept"}));
  fs::remove(target_.root() / "files");
  fs::create_directory(target_.root() / "files");

  // A tag the database refuses: the tags made for earlier names stay.
  test_support::execute_sql(library(),
                            "CREATE TRIGGER refuse_tag BEFORE INSERT ON tags WHEN NEW.name = 'bad' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  fs::path bad_tag = write_eagle_item(eagle(), "B.info", R"({"tags":["early"," bad "]})", {{"b.png", "b"}});
  message = migrate(bad_tag);
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error(), "タグ 'bad': データベースエラー: refused");
  EXPECT_EQ(tag_names(), (Strings{"early", "kept"}));
  EXPECT_TRUE(item_file_names().empty());

  // Tags that cannot be given to the item already holding the content.
  fs::path original = write_eagle_item(eagle(), "C.info", "{}", {{"c.png", "c"}});
  ASSERT_TRUE(migrate(original));
  test_support::execute_sql(library(),
                            "CREATE TRIGGER refuse_pair BEFORE INSERT ON item_tags "
                            "BEGIN SELECT RAISE(ABORT, 'no pairs'); END;");
  // Same bytes as c.png, so this folder takes the path of merging tags. The tag itself already
  // exists; only its link to the item is refused.
  fs::path copy = write_eagle_item(eagle(), "D.info", R"({"tags":["kept"]})", {{"d.png", "c"}});
  message = migrate(copy);
  ASSERT_FALSE(message);
  EXPECT_EQ(message.error(), "タグ合流: データベースエラー: no pairs");
  // Totals for all four folders: A moved file_missing and C imported. The refused tag of B and the
  // refused merge of D moved nothing.
  EXPECT_EQ(counters_, (MigrationCounters{.imported = 1, .file_missing = 1}));
}

// Folders migrated as one group share the import's transactions, yet each ends
// as it would one after another: a duplicate of a file earlier in the group gives
// its tags to that item, and a file refused by the database is not taken for a
// copy of the same content imported after it in the group.
TEST_F(MigrationTest, AGroupEndsEachFolderAsOneByOneWould) {
  struct Folder {
    std::string name, metadata, file, content;
  };
  // A and D are imported. B is refused by its file name, so its content "gamma" is held by no item
  // when D arrives. C then merges into A, and F into D.
  const Folder folders[] = {
      {"A.info", R"({"name":"a","ext":"png","tags":["a"]})", "a.png", "alpha"},
      {"B.info", R"({"name":"refused","ext":"png","tags":["b"]})", "refused.png", "gamma"},
      {"C.info", R"({"name":"c","ext":"png","tags":["c"]})", "c.png", "alpha"},
      {"D.info", R"({"name":"d","ext":"png"})", "d.png", "gamma"},
      {"E.info", R"({"isDeleted":true})", "e.png", "delta"},
      {"F.info", R"({"name":"f","ext":"png","tags":["f"]})", "f.png", "gamma"},
  };
  std::vector<fs::path> paths;
  for (const Folder& folder : folders) {
    paths.push_back(write_eagle_item(eagle(), folder.name, folder.metadata, {{folder.file, folder.content}}));
  }
  const std::string refuse =
      "CREATE TRIGGER refuse_file BEFORE INSERT ON items WHEN NEW.file_name = 'refused.png' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;";

  test_support::execute_sql(library(), refuse);
  std::vector<std::string> grouped;
  MigrationGroup group(library(), tag_ids_by_name_, counters_);
  for (const fs::path& path : paths) group.add(path);
  // The callback gets the folders in the order they were added, failed ones included. A message
  // that tests true means success, so only failures add their text.
  group.flush([&](const fs::path& folder, const Message& message) {
    grouped.push_back(folder.filename().string() + (message ? "" : " " + message.error()));
  });
  EXPECT_EQ(grouped, (Strings{"A.info", "B.info 取り込めません: データベースエラー: refused", "C.info", "D.info",
                              "E.info", "F.info"}));
  EXPECT_EQ(counters_, (MigrationCounters{.imported = 2, .tag_merged = 2, .deleted_skipped = 1, .file_missing = 1}));
  EXPECT_EQ(item_file_names(), (Strings{"a.png", "d.png"}));
  EXPECT_EQ(tags_of("a.png"), (Strings{"a", "c"}));
  // D has no tags of its own, so "f" came from the merge of F. The "b" of the refused folder must
  // not turn up here, although its content was the same.
  EXPECT_EQ(tags_of("d.png"), (Strings{"f"}));

  test_support::OpenLibrary one_by_one;
  test_support::execute_sql(one_by_one.library(), refuse);
  // The second library needs its own map, since the ids collected above belong to the first
  // database.
  TagIdsByName tag_ids_by_name;
  MigrationCounters counters;
  std::vector<std::string> single;
  for (const fs::path& path : paths) {
    Message message = migrate_one(one_by_one.library(), path, tag_ids_by_name, counters);
    single.push_back(path.filename().string() + (message ? "" : " " + message.error()));
  }
  // Both ways must agree on the messages, their order and the counters, so a change to the
  // grouping may not alter what a folder reports.
  EXPECT_EQ(single, grouped);
  EXPECT_EQ(counters, counters_);
}

}  // namespace
}  // namespace vespolin::lodestow

/*
 * Runs the note and rename commands end to end and compares three things after each step: the file
 * in the item's folder, the item's row and the search index. Notes are created, written and read
 * through the command interface, while rows, hashes and index matches are read back from the
 * database, so a reply alone never proves a change. Saving touches the file first and the row
 * second, and several tests stop between such steps or refuse one to see what remains. The rename
 * tests build on the same helpers.
 */
#include "commands/notes.h"

#include <gtest/gtest.h>

#include "media/hashing.h"
#include "services/note_service/editing.h"
#include "support/catalog_fixture.h"
#include "support/item_files.h"
#include "support/must.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;
using model::ItemKind;
using test_support::CatalogFixture;
using test_support::is_error;
using test_support::must;
using test_support::read_file;
using test_support::write_file;

// The content_hash of a file with no bytes, expected both for a new note and for one overwritten
// with empty text.
constexpr std::string_view kEmptyHash = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

class NotesTest : public CatalogFixture {
 protected:
  // Returns the row read back from the database, not the reply. The copy does not follow later
  // writes, so tests call stored() again after a change.
  model::Item create(const std::string& title, std::vector<std::string> tags = {}) {
    json::Value reply = call_ok("note_create", {{"title", title}, {"tags", tags}});
    return stored(reply.value("id", ""));
  }
  // Built from the file name in the given copy, so after a rename it needs a freshly read item. It
  // does not point into the trash.
  fs::path live_file(const model::Item& item) { return root() / "files" / item.id / item.file_name; }
  std::string content_hash(const std::string& id) {
    // must() unwraps the database result and the star unwraps the optional row, so the id has to
    // exist.
    return *must(library().db().with([&](repository::Connection& c) {
      return c.query_first<std::string>("SELECT content_hash FROM items WHERE id = ?1", {id},
                                        [](const repository::Row& row) { return row.text(0); });
    }));
  }
  // Ids of the live items a text search finds.
  std::vector<std::string> search(const std::string& text) {
    json::Value page = call_ok("items_query", {{"filter", {{"text", text}}}});
    std::vector<std::string> ids;
    for (const auto& view : page["items"]) ids.push_back(view["id"].get<std::string>());
    return ids;
  }
};

// The outer spaces are trimmed from the title. In the file name alone, the colon and the slash
// each become an underscore, while the inner space stays.
TEST_F(NotesTest, CreateMakesAnEmptyNoteNamedAfterTheTitle) {
  json::Value reply = call_ok("note_create", {{"title", "  旅行: 京都/大阪  "}});
  model::Item note = stored(reply["id"].get<std::string>());
  EXPECT_EQ(reply, model::to_json(note));
  EXPECT_EQ(note.display_name, "旅行: 京都/大阪");
  EXPECT_EQ(note.file_name, "旅行_ 京都_大阪.md");
  EXPECT_EQ(note.ext, "md");
  EXPECT_EQ(note.kind, ItemKind::Note);
  EXPECT_EQ(note.size, 0);
  // An empty note has an excerpt that is an empty string, which is not the same as having none.
  EXPECT_EQ(note.excerpt, std::optional<std::string>(""));
  EXPECT_EQ(note.imported_at, note.modified_at);
  EXPECT_EQ(note.created_at, note.modified_at);
  EXPECT_TRUE(fs::is_regular_file(live_file(note)));
  EXPECT_EQ(read_file(live_file(note)), "");
  EXPECT_EQ(content_hash(note.id), kEmptyHash);
  // The slash exists only in the display name, so this match shows that the title is indexed as
  // typed and not in its file name form.
  EXPECT_EQ(search("京都/大"), std::vector<std::string>{note.id});
}

// U+3000 is the ideographic space and counts as blank like the ordinary one. Both notes fall back
// to the same default name, and they do not collide because each file lies in a folder named after
// its item id.
TEST_F(NotesTest, BlankTitlesAndRepeatedTitlesGetTheirOwnFolders) {
  model::Item first = create(" \u3000 ");
  model::Item second = create("");
  EXPECT_EQ(first.display_name, "無題");
  EXPECT_EQ(first.file_name, "無題.md");
  EXPECT_EQ(second.file_name, "無題.md");
  EXPECT_NE(first.id, second.id);
  EXPECT_TRUE(fs::exists(live_file(first)));
  EXPECT_TRUE(fs::exists(live_file(second)));
}

TEST_F(NotesTest, ALongTitleIsCutToFitTheFileSystem) {
  std::string title;
  // Each character takes three bytes in UTF-8, so the title has 450 bytes, well over the 255
  // allowed for a file name. With ".md" taking three, at most 84 characters can stay.
  for (int i = 0; i < 150; ++i) title += "議";
  model::Item note = create(title);
  EXPECT_EQ(note.display_name, title);
  EXPECT_LE(note.file_name.size(), 255u);
  // The cut must come out of the stem, because the extension decides whether the editor accepts
  // the file.
  EXPECT_EQ(note.file_name.substr(note.file_name.size() - 3), ".md");
  EXPECT_EQ(note.file_name.substr(0, 3), "議");
  EXPECT_TRUE(fs::exists(live_file(note)));
}

TEST_F(NotesTest, CreateWithTagsAssignsThemAndAnUnknownTagLeavesNothing) {
  std::string tag = add_tag("travel");
  model::Item tagged = create("tagged", {tag});
  json::Value page = call_ok("items_query", {{"filter", {{"tagIds", {tag}}}}});
  ASSERT_EQ(page["items"].size(), 1u);
  EXPECT_EQ(page["items"][0]["id"], tagged.id);

  // The tag is refused by the database, after which neither a row nor a folder may remain. The
  // listing below therefore finds only the folder of the first note.
  EXPECT_TRUE(is_error(call("note_create", {{"title", "doomed"}, {"tags", {"no-such-tag"}}}), "db"));
  EXPECT_EQ(count_rows("SELECT COUNT(*) FROM items WHERE display_name = ?1", "doomed"), 0);
  std::vector<fs::path> folders(fs::directory_iterator(root() / "files"), fs::directory_iterator());
  EXPECT_EQ(folders, std::vector<fs::path>{root() / "files" / tagged.id});
}

TEST_F(NotesTest, WriteThenReadKeepsExcerptSizeHashAndSearchInStep) {
  model::Item note = create("diary");
  // Taken before the save, and compared with "not less than", because the save may well fall
  // within the same clock tick.
  int64_t before = library::now_epoch();
  // Leading blank lines, a CRLF and trailing spaces: the file must keep them byte for byte, while
  // the excerpt loses only the whitespace in front.
  const std::string text = "\n\n  # 見出し\r\n本文テキスト with trailing  ";
  EXPECT_TRUE(call_ok("note_write", {{"id", note.id}, {"content", text}}).is_null());

  EXPECT_EQ(read_file(live_file(note)), text);
  EXPECT_EQ(call_ok("note_read", {{"id", note.id}}), text);
  model::Item saved = stored(note.id);
  // The size counts bytes, not characters, which matters here because the Japanese text takes
  // several bytes per character.
  EXPECT_EQ(saved.size, static_cast<int64_t>(text.size()));
  EXPECT_EQ(saved.excerpt, "# 見出し\r\n本文テキスト with trailing  ");
  EXPECT_GE(saved.modified_at, before);
  EXPECT_EQ(content_hash(note.id), *media::hashing::blake3_file_hex(live_file(note)));
  // A part of a word is enough to match, so the search does not depend on word boundaries.
  EXPECT_EQ(search("本文テ"), std::vector<std::string>{note.id});
  EXPECT_TRUE(fs::exists(live_file(note).parent_path()));
  EXPECT_EQ(std::distance(fs::directory_iterator(live_file(note).parent_path()), fs::directory_iterator()), 1)
      << "no temporary file stays behind";

  // Emptying the note must also remove its old body from the index, otherwise the search below
  // would still find text that is gone.
  call_ok("note_write", {{"id", note.id}, {"content", ""}});
  saved = stored(note.id);
  EXPECT_EQ(saved.size, 0);
  EXPECT_EQ(saved.excerpt, "");
  EXPECT_EQ(content_hash(note.id), kEmptyHash);
  EXPECT_TRUE(search("本文テ").empty());
}

// Both texts are ten bytes long and the file time is set back to the stored one, so neither size
// nor time gives the change away. The check has to look at the content to notice it.
TEST_F(NotesTest, ASaveLeftUnrecordedIsTakenOverByTheCheckEvenAtTheSameLengthAndSecond) {
  model::Item note = create("diary");
  call_ok("note_write", {{"id", note.id}, {"content", "first text"}});
  // The row step of the next save fails after its file step, as when the process dies in between.
  test_support::execute_sql(library(),
                            "CREATE TRIGGER refuse BEFORE UPDATE OF content_hash ON items BEGIN "
                            "SELECT RAISE(ABORT, 'refused'); END");
  // The file already holds the new text at this point, but the trigger aborts the row update, so
  // row and index still describe the old one.
  EXPECT_TRUE(is_error(call("note_write", {{"id", note.id}, {"content", "later text"}}), "db"));
  test_support::execute_sql(library(), "DROP TRIGGER refuse");
  EXPECT_EQ(read_file(live_file(note)), "later text");
  // Saved within the second of the first save: only the text tells the two apart.
  test_support::set_modified_time(live_file(note), stored(note.id).modified_at);

  call_ok("library_check", json::Value::object());
  model::Item saved = stored(note.id);
  // The size was ten before as well; the excerpt, the hash and the search are what prove that the
  // row was updated.
  EXPECT_EQ(saved.size, 10);
  EXPECT_EQ(saved.excerpt, "later text");
  EXPECT_EQ(content_hash(note.id), *media::hashing::blake3_file_hex(live_file(note)));
  EXPECT_EQ(search("later"), std::vector<std::string>{note.id});
}

// Being editable depends on the item's type, not on note_create having made it. In the trash a
// text can still be read, but a write is refused and leaves the trashed file as it was.
TEST_F(NotesTest, AnyEditableTextCanBeWrittenButNotInTheTrash) {
  model::Item text = add_item({.display_name = "readme", .ext = "txt", .content = "old"});
  call_ok("note_write", {{"id", text.id}, {"content", "new"}});
  EXPECT_EQ(call_ok("note_read", {{"id", text.id}}), "new");

  call_ok("items_trash", {{"ids", {text.id}}});
  EXPECT_EQ(call_ok("note_read", {{"id", text.id}}), "new");
  EXPECT_TRUE(is_error(call("note_write", {{"id", text.id}, {"content", "x"}}), "invalid_input",
                       "ゴミ箱内のファイルは編集できません"));
  EXPECT_EQ(read_file(root() / "trash" / text.id / "readme.txt"), "new");
}

TEST_F(NotesTest, ReadRefusesWhatTheEditorCannotOpen) {
  model::Item image = add_item({.display_name = "photo", .ext = "png", .kind = ItemKind::Image});
  // The extension is compared with its case, so "MD" is refused although "md" is accepted.
  model::Item upper = add_item({.display_name = "loud", .ext = "MD"});
  // The bytes FF and FE never occur in valid UTF-8, so this file cannot be opened as text despite
  // its extension.
  model::Item binary = add_item({.display_name = "broken", .ext = "txt", .content = "ok\xFF\xFE"});
  model::Item huge = add_item({.display_name = "huge", .ext = "log", .content = ""});
  // One byte over the limit. The file grows after the item was added, so the row knows nothing of
  // its new length.
  fs::resize_file(root() / "files" / huge.id / "huge.log", services::note_service::kMaxEditableBytes + 1);
  model::Item missing = add_item({.display_name = "gone", .ext = "md", .write_file = false});

  for (const auto& id : {image.id, upper.id}) {
    EXPECT_TRUE(is_error(call("note_read", {{"id", id}}), "invalid_input", "内部エディタで開けない種別です"));
    EXPECT_TRUE(is_error(call("note_write", {{"id", id}, {"content", "x"}}), "invalid_input",
                         "内部エディタで開けない種別です"));
  }
  EXPECT_TRUE(is_error(call("note_read", {{"id", binary.id}}), "invalid_input", "テキストとして開けないファイルです"));
  EXPECT_TRUE(is_error(call("note_read", {{"id", huge.id}}), "invalid_input",
                       "ファイルが大きすぎて内部エディタで開けません (上限 16 MiB)"));
  // The extension passes the type check, so the failure comes from the absent file and carries the
  // code "io".
  EXPECT_TRUE(is_error(call("note_read", {{"id", missing.id}}), "io"));
  EXPECT_TRUE(is_error(call("note_read", {{"id", "nope"}}), "invalid_input", "アイテムが見つかりません: nope"));
}

class RenameTest : public NotesTest {
 protected:
  // Expects success; tests of refused renames use call() directly.
  json::Value rename(const std::string& id, const std::string& name) {
    return call_ok("item_rename", {{"id", id}, {"name", name}});
  }
};

TEST_F(RenameTest, RenamesTheFileAndKeepsTheTextSearchable) {
  model::Item note = create("draft");
  call_ok("note_write", {{"id", note.id}, {"content", "secret recipe"}});
  model::Item text = add_item({.display_name = "list", .ext = "txt", .content = "shopping groceries"});
  model::Item image = add_item({.display_name = "img", .ext = "png", .kind = ItemKind::Image, .content = "png!"});

  ASSERT_TRUE(library().db().with_tx([&](repository::Connection& c) {
    // Seven is a time the clock cannot produce today, so a rename that touched modified_at would
    // show.
    return c.execute("UPDATE items SET modified_at = 7 WHERE id = ?1", {note.id});
  }));
  json::Value renamed = rename(note.id, "  Final Plan  ");
  model::Item now = stored(note.id);
  EXPECT_EQ(renamed, model::to_json(now));
  EXPECT_EQ(now.display_name, "Final Plan");
  EXPECT_EQ(now.file_name, "Final Plan.md");
  EXPECT_EQ(now.modified_at, 7) << "renaming is no change of content";
  EXPECT_EQ(read_file(live_file(now)), "secret recipe");
  EXPECT_FALSE(fs::exists(root() / "files" / note.id / "draft.md"));
  // The inner quotes make the words a phrase for the full-text query. The new name and the old
  // body must both match, and the old name must no longer do so.
  EXPECT_EQ(fts_matches("\"Final Plan\""), std::vector<std::string>{note.id});
  EXPECT_EQ(fts_matches("\"recipe\""), std::vector<std::string>{note.id});
  EXPECT_TRUE(fts_matches("\"draft\"").empty());

  rename(text.id, "errands");
  EXPECT_EQ(fts_matches("\"groceries\""), std::vector<std::string>{text.id}) << "an editable text keeps its body";
  rename(image.id, "picture");
  EXPECT_EQ(read_file(root() / "files" / image.id / "picture.png"), "png!");
  EXPECT_EQ(fts_matches("\"picture\""), std::vector<std::string>{image.id});
}

// An item without an extension gets no dot added. Trailing dots are dropped from the stem before
// the extension is appended, so "summary..." is stored as "summary.txt" while the display name
// keeps its dots.
TEST_F(RenameTest, FileNamesFollowTheExtensionAndTheSafeStem) {
  model::Item plain = add_item({.display_name = "Makefile", .ext = "", .content = "all:"});
  model::Item dotted = add_item({.display_name = "report", .ext = "txt"});
  rename(plain.id, "Build rules");
  EXPECT_EQ(stored(plain.id).file_name, "Build rules");
  EXPECT_EQ(read_file(root() / "files" / plain.id / "Build rules"), "all:");
  rename(dotted.id, "summary...");
  EXPECT_EQ(stored(dotted.id).display_name, "summary...");
  EXPECT_EQ(stored(dotted.id).file_name, "summary.txt");

  // A name that makes the same file name moves nothing but still updates the row.
  rename(dotted.id, "summary");
  EXPECT_EQ(stored(dotted.id).display_name, "summary");
  EXPECT_TRUE(fs::exists(root() / "files" / dotted.id / "summary.txt"));
}

TEST_F(RenameTest, ATrashedItemIsRenamedInTheTrash) {
  model::Item item = add_item({.display_name = "old", .ext = "txt"});
  call_ok("items_trash", {{"ids", {item.id}}});
  // Works on the file in the trash folder; the item stays trashed.
  rename(item.id, "new");
  EXPECT_TRUE(fs::exists(root() / "trash" / item.id / "new.txt"));
}

// A rename cut short by a crash left the file under its new name and the row
// under the old one: the next rename starts from the file where it is, to
// another name or to the one the file has already.
TEST_F(RenameTest, AFileLeftUnderItsNewNameByACrashIsRenamedFromThere) {
  // With "final" the file moves on from "cut short.txt"; with "cut short" it is already in place
  // and only the row has to catch up.
  for (const char* name : {"final", "cut short"}) {
    SCOPED_TRACE(name);
    model::Item item = add_item({.display_name = "old", .ext = "txt", .content = "kept"});
    fs::rename(live_file(item), root() / "files" / item.id / "cut short.txt");

    rename(item.id, name);
    model::Item now = stored(item.id);
    EXPECT_EQ(now.display_name, name);
    EXPECT_EQ(read_file(live_file(now)), "kept");
    // One entry means that no copy stayed behind under an earlier name.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "files" / item.id), fs::directory_iterator()), 1);
  }
}

TEST_F(RenameTest, RefusesBlankNamesUnknownItemsAndTakenFileNames) {
  model::Item item = add_item({.display_name = "mine", .ext = "txt", .content = "mine"});
  // Written straight to disk with no row of its own, so only the file system can reveal that the
  // name is taken.
  write_file(root() / "files" / item.id / "theirs.txt", "theirs");

  EXPECT_TRUE(
      is_error(call("item_rename", {{"id", item.id}, {"name", " \u3000"}}), "invalid_input", "名前を入力してください"));
  EXPECT_TRUE(is_error(call("item_rename", {{"id", "nope"}, {"name", "x"}}), "invalid_input",
                       "アイテムが見つかりません: nope"));
  // Renaming must not replace an existing file: both files keep their text and the row keeps its
  // old name.
  EXPECT_TRUE(is_error(call("item_rename", {{"id", item.id}, {"name", "theirs"}}), "io"));
  EXPECT_EQ(read_file(root() / "files" / item.id / "theirs.txt"), "theirs");
  EXPECT_EQ(read_file(root() / "files" / item.id / "mine.txt"), "mine");
  EXPECT_EQ(stored(item.id).display_name, "mine");
}

}  // namespace
}  // namespace vespolin::commands

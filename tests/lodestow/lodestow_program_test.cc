// The built program: command line, messages, exit statuses, and the target's
// .lock gone after every run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "library/library.h"
#include "repository/items.h"
#include "repository/sqlite.h"
#include "services/item_service/trash.h"
#include "support/child_process.h"
#include "support/eagle_library.h"
#include "support/item_files.h"
#include "support/library_fixture.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::write_eagle_item;
using test_support::write_file;

constexpr const char* kSummaryEnd = "サムネイルはアプリの「整合性チェック」で再生成してください。\n";

// Builds the whole expected standard output, so one extra or missing line fails the comparison.
// The counts are, in order: scanned, imported, tags merged, deleted and skipped, file missing,
// errors. In the lines expected here the first is the sum of the others, such as 4 = 1 + 0 + 1 + 1
// + 1.
std::string summary(const std::string& counts) { return "完了: " + counts + "\n" + kSummaryEnd; }

// Each test gets its own folder with a fresh library folder as the target. The Eagle library is
// not created here: a test that needs one writes it, which lets others start from a missing or
// broken images/.
class LodestowProgramTest : public testing::Test {
 protected:
  LodestowProgramTest() { test_support::make_library_folder(target()); }

  fs::path eagle() const { return dir_ / "Eagle.library"; }
  fs::path target() const { return dir_ / "target.vespolin"; }
  // Looks only at the fixture's target. A test that passes another target has to check that
  // folder's .lock itself.
  bool lock_left() const { return fs::exists(target() / ".lock"); }

  ProgramRun lodestow(const std::vector<std::string>& arguments) {
    return test_support::run_program(VESPOLIN_LODESTOW, arguments);
  }
  ProgramRun migrate() { return lodestow({eagle().string(), target().string()}); }

  // Parent of eagle() and target(). As a member it exists before the constructor body runs, which
  // already needs target().
  test_support::TempDir dir_;
};

TEST_F(LodestowProgramTest, WrongNumberOfArgumentsPrintsUsage) {
  fs::create_directories(eagle() / "images");
  // None, one and three arguments, on both sides of the accepted two. images/ exists, so the usage
  // message cannot stem from a bad Eagle folder.
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{}, {eagle().string()}, {eagle().string(), target().string(), "extra"}}) {
    ProgramRun run = lodestow(arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "使い方: lodestow <Eagle.library> <target.vespolin>\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(lock_left());
  }
}

TEST_F(LodestowProgramTest, RefusesAFolderWithoutImagesAndLeavesTheTargetAlone) {
  // The name images exists but is a regular file, so a bare test for existence would let it pass.
  write_file(eagle() / "images", "a file, not a folder");
  ProgramRun run = migrate();
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Eagle ライブラリではないようです (images/ がありません): " + eagle().string() + "\n");
  EXPECT_EQ(run.out, "");
  // No database was created, which shows that the Eagle folder is checked before the target is
  // opened.
  EXPECT_FALSE(fs::exists(target() / "vespolin.db"));
  EXPECT_FALSE(lock_left());
}

TEST_F(LodestowProgramTest, RefusesATargetThatCannotBeOpened) {
  fs::create_directories(eagle() / "images");
  fs::path not_a_library = dir_ / "plain";
  fs::create_directory(not_a_library);
  ProgramRun run = lodestow({eagle().string(), not_a_library.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Vespolin ライブラリを開けません (" + not_a_library.string() +
                         "): Vespolin のライブラリではありません (vespolin.json が見つかりません): " +
                         not_a_library.string() + "\n");
  EXPECT_FALSE(fs::exists(not_a_library / ".lock"));

  // Held by another live process: its lock stays as it is.
  pid_t holder = ::fork();
  // The child must not return into the test body, or the rest of the tests would run twice. It
  // sleeps until it is killed, and _exit would end it without the exit handlers and buffered
  // output it inherited.
  if (holder == 0) {
    ::pause();
    ::_exit(0);
  }
  // The lock holds the PID as plain decimal text. A real child supplies a number that surely
  // belongs to a running process.
  write_file(target() / ".lock", std::to_string(holder));
  // Runs while the holder is still alive; it is killed and reaped only afterwards, before the
  // checks that could end the test early.
  run = migrate();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "Vespolin ライブラリを開けません (" + target().string() + "): このライブラリは別のプロセス (PID " +
                         std::to_string(holder) +
                         ") が開いています。クラウド同期越しの同時アクセスはサポートされません\n");
  EXPECT_EQ(test_support::read_file(target() / ".lock"), std::to_string(holder));
}

TEST_F(LodestowProgramTest, EmptyImagesGivesAZeroSummary) {
  fs::create_directories(eagle() / "images");
  ProgramRun run = migrate();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, summary("走査 0 / 取込 0 / タグ合流 0 / 削除除外 0 / 実体欠損 0 / エラー 0"));
  EXPECT_FALSE(lock_left());
}

TEST_F(LodestowProgramTest, MigratesOnlyFoldersNamedInfo) {
  // Variants of the ending: another case, nothing before the dot, a further suffix, a trailing
  // dot. Each folder's file contains the folder's own name, so no two can merge and the imported
  // count tells how many were accepted.
  for (const char* name : {"a.info", "b.INFO", ".info", "c.info.bak", "f.info."}) {
    write_eagle_item(eagle(), name, "{}", {{std::string(name) + ".png", name}});
  }
  write_file(eagle() / "images" / "d.info", "a file");
  // A complete item folder outside the library, reached through a link whose name ends in .info.
  // Following the link would raise both counts.
  fs::path elsewhere = write_eagle_item(dir_ / "elsewhere", "x.info", "{}", {{"linked.png", "linked"}});
  fs::create_directory_symlink(elsewhere, eagle() / "images" / "e.info");

  ProgramRun run = migrate();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, summary("走査 2 / 取込 2 / タグ合流 0 / 削除除外 0 / 実体欠損 0 / エラー 0"));
  EXPECT_FALSE(lock_left());
}

// One folder for each of four outcomes: broken metadata, a normal import, a deleted item, and
// metadata without a file beside it. Failed items do not change the exit status, which stays 0.
TEST_F(LodestowProgramTest, ReportsEachFailedItemAndGoesOn) {
  write_eagle_item(eagle(), "bad.info", R"({"name": "a",)", {{"a.png", "a"}});
  write_eagle_item(eagle(), "good.info", R"({"tags":["t"]})", {{"b.png", "b"}});
  write_eagle_item(eagle(), "deleted.info", R"({"isDeleted":true})", {{"c.png", "c"}});
  write_eagle_item(eagle(), "none.info", "{}");

  ProgramRun run = migrate();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.err.starts_with("エラー " + (eagle() / "images" / "bad.info").string() + ": metadata 解析: "))
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_EQ(run.out, summary("走査 4 / 取込 1 / タグ合流 0 / 削除除外 1 / 実体欠損 1 / エラー 1"));
  EXPECT_FALSE(lock_left());
}

// metadata.json is outside input: what cannot be read as a file of sensible size
// (a FIFO, an endless device, a huge file) is one error line for its item, and
// so is a broken file in a folder whose name holds a line feed, a next-line
// control or a line or paragraph separator.
TEST_F(LodestowProgramTest, EachUnreadableMetadataIsOneLineAndTheWalkGoesOn) {
  const fs::path images = eagle() / "images";
  fs::create_directories(images / "fifo.info");
  // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never ends.
  // Both must be turned away by their file type, or the run would hang or read without limit.
  ASSERT_EQ(::mkfifo((images / "fifo.info" / "metadata.json").c_str(), 0600), 0);
  fs::create_directories(images / "zero.info");
  fs::create_symlink("/dev/zero", images / "zero.info" / "metadata.json");
  // 16 MiB of spaces after the two braces make 16777218 bytes, two over the limit named in the
  // message. Trailing spaces are valid JSON, so the size alone is what refuses this text.
  write_eagle_item(eagle(), "huge.info", "{}" + std::string(size_t{16} << 20, ' '), {{"h.png", "h"}});
  // The broken text forces an error line that carries the folder's name. The separators in these
  // three names must come out escaped, or one error would look like several lines.
  write_eagle_item(eagle(), "line\nfeed.info", "{", {{"l.png", "l"}});
  write_eagle_item(eagle(), "next\u0085line.info", "{", {{"n.png", "n"}});
  write_eagle_item(eagle(), "line\u2028para\u2029.info", "{", {{"s.png", "s"}});
  write_eagle_item(eagle(), "good.info", "{}", {{"g.png", "g"}});

  ProgramRun run = migrate();
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, summary("走査 7 / 取込 1 / タグ合流 0 / 削除除外 0 / 実体欠損 0 / エラー 6"));
  std::vector<std::string> lines;
  // Splits at line feeds. A raw line feed inside a message would yield a seventh piece and fail
  // the size check below.
  for (size_t start = 0, end; (end = run.err.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(run.err.substr(start, end - start));
  }
  std::ranges::sort(lines);
  const std::string line_start = "エラー " + images.string() + "/";
  const std::string unreadable = ": metadata 読み込み: ";
  // Stops the test on a wrong count, because the checks below index up to lines[5].
  ASSERT_EQ(lines.size(), 6u) << run.err;
  EXPECT_EQ(lines[0], line_start + "fifo.info" + unreadable + (images / "fifo.info/metadata.json").string() +
                          ": not a regular file");
  EXPECT_EQ(lines[1], line_start + "huge.info" + unreadable + (images / "huge.info/metadata.json").string() +
                          ": file is larger than 16777216 bytes");
  EXPECT_TRUE(lines[2].starts_with(line_start + "line\\nfeed.info: metadata 解析: ")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with(line_start + "line\\u2028para\\u2029.info: metadata 解析: ")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with(line_start + "next\\u0085line.info: metadata 解析: ")) << lines[4];
  EXPECT_EQ(lines[5], line_start + "zero.info" + unreadable + (images / "zero.info/metadata.json").string() +
                          ": not a regular file");
  EXPECT_FALSE(lock_left());
}

TEST_F(LodestowProgramTest, ASecondRunMergesEveryItem) {
  // Five different contents, so the first run has nothing to merge. The second finds each content
  // already in the target and counts it as merged, not imported.
  for (int i = 0; i < 5; ++i) {
    write_eagle_item(eagle(), "I" + std::to_string(i) + ".info", R"({"tags":["shared","t)" + std::to_string(i) + "\"]}",
                     {{"f" + std::to_string(i) + ".png", "content " + std::to_string(i)}});
  }
  EXPECT_EQ(migrate().out, summary("走査 5 / 取込 5 / タグ合流 0 / 削除除外 0 / 実体欠損 0 / エラー 0"));
  ProgramRun again = migrate();
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.out, summary("走査 5 / 取込 0 / タグ合流 5 / 削除除外 0 / 実体欠損 0 / エラー 0"));
  EXPECT_FALSE(lock_left());
}

TEST_F(LodestowProgramTest, WritesProgressEveryTwoHundredFolders) {
  struct Case {
    int folders;
    std::vector<int> progress_at;
  };
  // Just below the step, just below its double, and exactly on it: 399 folders give one line at
  // 200 and none at the end, while 400 give a second line for the last folder.
  for (const Case& c : {Case{199, {}}, Case{399, {200}}, Case{400, {200, 400}}}) {
    // A new Eagle library for each case, since folders left from the case before would add to the
    // count. The target can be shared because deleted items add nothing to it.
    test_support::TempDir eagle_dir;
    for (int i = 0; i < c.folders; ++i) {
      write_eagle_item(eagle_dir.path(), std::to_string(i) + ".info", R"({"isDeleted":true})");
    }
    ProgramRun run = lodestow({eagle_dir.path().string(), target().string()});
    std::string expected;
    for (int at : c.progress_at) {
      expected += "... " + std::to_string(at) + " 件走査 (取込 0 / 合流 0 / 削除除外 " + std::to_string(at) +
                  " / 欠損 0 / エラー 0)\n";
    }
    EXPECT_EQ(run.err, expected) << c.folders;
    EXPECT_EQ(run.exit_status, 0);
  }
  EXPECT_FALSE(lock_left());
}

// Unlistable images/ needs a user whom the folder's permissions stop. That user
// runs a copy of the program inside the test's folder: the build folder may lie
// in a folder only its owner can enter.
TEST_F(LodestowProgramTest, UnlistableImagesClosesTheLibrary) {
  fs::create_directories(eagle() / "images");
  std::optional<uid_t> user;
  fs::path program = VESPOLIN_LODESTOW;
  // Root passes over permission bits, so under root the program has to run as another user, who
  // must then own the folders and the program's copy.
  if (::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    user = kNobody;
    program = dir_ / "lodestow";
    fs::copy_file(VESPOLIN_LODESTOW, program);
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    // The recursive walk yields the entries below dir_ but not dir_ itself, which needs its own
    // change of owner.
    ASSERT_EQ(::chown(dir_.path().c_str(), kNobody, kNobody), 0);
  }
  // Without the read bit the folder can be entered but not listed, so it passes as a folder and
  // fails only when its entries are read.
  fs::permissions(eagle() / "images", fs::perms::owner_write | fs::perms::owner_exec);

  ProgramRun run = test_support::run_program(program, {eagle().string(), target().string()}, user);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "images/ を読めません: Permission denied\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(lock_left());
  // Gives the read permission back so that the folder can be listed, and so removed, again.
  fs::permissions(eagle() / "images", fs::perms::owner_all);
}

// A deletion the desktop program did not finish (cut short between the files
// and the rows, here by a failing transaction) is finished before the walk, so
// the same content is imported anew instead of merged into the deleted item.
TEST_F(LodestowProgramTest, FinishesADeletionCutShortBeforeItImports) {
  {
    // The inner scope closes this library before the program starts; a lock still held by the
    // test's live process would make the program refuse the target.
    auto library = library::Library::open(target());
    ASSERT_TRUE(library) << library.error().display();
    test_support::put_item(*library, {"doomed", "doomed.png", model::ItemKind::Image, "same content"});
    test_support::execute_sql(*library,
                              "CREATE TRIGGER cut_short BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'x'); END");
    // The deletion has to fail here, since the failure is what leaves it half done. The trigger is
    // then dropped, or the program could not finish the deletion either.
    ASSERT_FALSE(services::item_service::delete_permanently(*library, {"doomed"}));
    test_support::execute_sql(*library, "DROP TRIGGER cut_short");
  }
  // Same bytes as the doomed item. Had its row survived until the walk, the summary would show one
  // merge and no import.
  write_eagle_item(eagle(), "item.info", R"({"name":"again","ext":"png"})", {{"again.png", "same content"}});
  ProgramRun run = migrate();
  EXPECT_EQ(run.out, summary("走査 1 / 取込 1 / タグ合流 0 / 削除除外 0 / 実体欠損 0 / エラー 0"));

  auto library = library::Library::open(target());
  ASSERT_TRUE(library) << library.error().display();
  auto kept = library->db().with([](repository::Connection& c) { return repository::items::exists(c, "doomed"); });
  // First that the query itself worked, then its answer: the row of the deleted item is gone.
  ASSERT_TRUE(kept);
  EXPECT_FALSE(*kept);
}

// Items are added only to a library whose one-time backfills have run, so the
// desktop program's first open has nothing left to read again; an item of an
// earlier build, without its excerpt, gets it then.
TEST_F(LodestowProgramTest, RunsTheOneTimeBackfillsBeforeItAddsItems) {
  {
    auto library = library::Library::open(target());
    ASSERT_TRUE(library) << library.error().display();
    test_support::put_item(*library, {"old", "old.md", model::ItemKind::Note, "old words"});
    // Puts the item in the state of one stored before excerpts existed; its file still holds the
    // words to read again.
    test_support::execute_sql(*library, "UPDATE items SET excerpt = NULL");
  }
  write_eagle_item(eagle(), "item.info", R"({"name":"new","ext":"md"})", {{"new.md", "new words"}});
  ProgramRun run = migrate();
  ASSERT_EQ(run.exit_status, 0) << run.err;

  auto library = library::Library::open(target());
  ASSERT_TRUE(library) << library.error().display();
  EXPECT_EQ(test_support::stored_item(*library, "old").excerpt, "old words");
  // The markers are rows of meta that record finished backfills. The comparison is exact, so a new
  // backfill whose key ends the same way has to be added to the list.
  auto markers = library->db().with([](repository::Connection& connection) {
    return connection.query<std::string>("SELECT key FROM meta WHERE key LIKE '%backfilled' ORDER BY key", {},
                                         [](const repository::Row& row) { return row.text(0); });
  });
  ASSERT_TRUE(markers);
  EXPECT_EQ(*markers, (std::vector<std::string>{"exif_gps_backfilled", "text_content_backfilled"}));
}

TEST_F(LodestowProgramTest, StopsBetweenFoldersOnTerminationAndRemovesTheLock) {
  for (int i = 0; i < 20; ++i) {
    write_eagle_item(eagle(), "item" + std::to_string(i) + ".info", "{}", {{"x.png", std::to_string(i)}});
  }
  // The test's connection to the database keeps the program from opening it
  // until the signal has been sent: the walk cannot have ended before it.
  ASSERT_TRUE(library::Library::open(target()));
  // Optional, so that the connection can be closed at a chosen moment, after the signal, and not
  // at the end of the scope.
  std::optional<repository::Connection> holder;
  {
    auto opened = repository::Connection::open((target() / "vespolin.db").string());
    ASSERT_TRUE(opened);
    // SQLite puts off reading a database file until the first statement, so this query is what
    // makes the connection really use it.
    ASSERT_TRUE(opened->execute_batch("SELECT count(*) FROM items"));
    holder.emplace(std::move(*opened));
  }

  test_support::ChildProcess child(VESPOLIN_LODESTOW, {eagle().string(), target().string()});
  // The program takes the .lock after it has set up its signal handling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls for at most 30 seconds, so a program that never takes the lock fails the test instead of
  // hanging it.
  while (!lock_left() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(lock_left());
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  // Only now can the program open the database. By then the signal has been sent, so the stop is
  // seen before the walk is through.
  holder.reset();

  ProgramRun run = child.wait();
  // The parent must see a death by SIGTERM, not an ordinary exit, and yet the lock is gone.
  // SIGTERM's default action alone would have left the file behind.
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(lock_left());
}

}  // namespace
}  // namespace vespolin::lodestow

#include "commands/library.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "io/files.h"
#include "media/hashing.h"
#include "platform/log.h"
#include "platform/thread_pool.h"
#include "repository/items.h"
#include "services/recent.h"
#include "support/exif_writer.h"
#include "support/image_tools.h"
#include "support/item_files.h"
#include "support/must.h"
#include "support/router_harness.h"

namespace vespolin::commands {
namespace {

using test_support::call;
using test_support::is_error;
using test_support::is_ok;
using test_support::read_file;
using test_support::TestApp;
using test_support::write_file;

std::string path_args(const std::filesystem::path& path) { return json::write(json::Value{{"path", path.string()}}); }

platform::CommandReply open_library(TestApp& app, const std::filesystem::path& path) {
  return call(*app.router, "library_open", path_args(path));
}

// The root of the open library, or none.
std::optional<std::filesystem::path> open_root(AppState& state) {
  std::lock_guard lock(state.library.mutex);
  if (!state.library.value) return std::nullopt;
  return state.library.value->root();
}

std::string own_pid() { return std::to_string(::getpid()); }

// The id of a process that has ended.
pid_t ended_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Collects the warnings logged while it lives.
class LogCapture : public platform::LogSink {
 public:
  void write(platform::LogLevel, std::string_view target, std::string_view message) override {
    std::lock_guard guard(mutex_);
    lines_.push_back(std::string(target) + ": " + std::string(message));
  }
  std::vector<std::string> lines() {
    std::lock_guard guard(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

struct ScopedLogCapture {
  std::shared_ptr<LogCapture> sink = std::make_shared<LogCapture>();
  ScopedLogCapture() { platform::set_log_sink(sink); }
  ~ScopedLogCapture() { platform::set_log_sink(nullptr); }
};

TEST(LibraryCommands, StartWithNoLibraryAndNoRecentFile) {
  TestApp app;
  auto closed = call(*app.router, "library_close");
  ASSERT_TRUE(is_ok(closed));
  EXPECT_TRUE(closed.value.is_null());
  auto recent = call(*app.router, "library_recent");
  ASSERT_TRUE(is_ok(recent));
  EXPECT_EQ(recent.value, json::Value::array());
  EXPECT_FALSE(std::filesystem::exists(app.recent_list_file()));
  auto result = with_library(app.state, [](vespolin::library::Library&) -> Result<void> { return {}; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), "no_library_open");
}

TEST(LibraryCommands, CreateMakesACompleteLibraryAndOpensIt) {
  TestApp app;
  std::filesystem::path root = app.dir / "photos.vespolin";
  auto reply = call(*app.router, "library_create", path_args(root));
  ASSERT_TRUE(is_ok(reply));
  EXPECT_EQ(json::write(reply.value), R"({"path":")" + root.string() + R"(","name":"photos","formatVersion":1})");
  for (const char* folder : {"files", "thumbs", "trash"}) {
    EXPECT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
    EXPECT_TRUE(std::filesystem::is_empty(root / folder)) << folder;
  }
  auto meta = vespolin::library::LibraryMeta::parse(read_file(root / "vespolin.json"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->format_version, 1u);
  EXPECT_NEAR(static_cast<double>(meta->created_at), static_cast<double>(vespolin::library::now_epoch()), 60);
  EXPECT_TRUE(std::filesystem::exists(root / "vespolin.db"));
  EXPECT_EQ(read_file(root / ".lock"), own_pid());
  EXPECT_EQ(open_root(app.state), root);
  std::vector<std::filesystem::path> readable = {root / "files", root / "thumbs", root / "trash"};
  EXPECT_EQ(app.file_scope.allowed(), readable);
  auto recent = services::recent::load(app.recent_list_file());
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(recent[0].path, root.string());
  EXPECT_EQ(recent[0].name, "photos");
}

TEST(LibraryCommands, CreateRefusesOtherSuffixesAndExistingPaths) {
  TestApp app;
  const std::string suffixes[] = {"x.VESPOLIN", "x.vespolin.bak", "x", ".vespolin", "x.vespolin/..", "/"};
  for (const auto& name : suffixes) {
    std::string path = name == "/" ? "/" : (app.dir / name).string();
    EXPECT_TRUE(is_error(call(*app.router, "library_create", path_args(path)), "invalid_input",
                         "ライブラリのパスは .vespolin で終わる必要があります: " + path))
        << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(app.dir.path()));

  std::filesystem::create_directory(app.dir / "folder.vespolin");
  write_file(app.dir / "file.vespolin", "x");
  std::filesystem::create_directory_symlink(app.dir / "folder.vespolin", app.dir / "link.vespolin");
  for (const char* name : {"folder.vespolin", "file.vespolin", "link.vespolin"}) {
    std::string path = (app.dir / name).string();
    EXPECT_TRUE(is_error(call(*app.router, "library_create", path_args(path)), "library",
                         "同名のフォルダが既に存在します: " + path))
        << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(app.dir / "folder.vespolin"));
  EXPECT_EQ(read_file(app.dir / "file.vespolin"), "x");
  EXPECT_FALSE(std::filesystem::exists(app.recent_list_file()));
  EXPECT_EQ(open_root(app.state), std::nullopt);
}

TEST(LibraryCommands, FailedOpensLeaveTheOpenLibraryAndTheRecentListAlone) {
  TestApp app;
  std::filesystem::path open = app.create_library("open.vespolin");
  std::string recent_before = read_file(app.recent_list_file());

  std::filesystem::create_directory(app.dir / "plain.vespolin");
  std::filesystem::path newer = app.create_library("newer.vespolin");
  std::filesystem::path held = app.create_library("held.vespolin");
  ASSERT_TRUE(is_ok(open_library(app, open)));
  recent_before = read_file(app.recent_list_file());
  write_file(newer / "vespolin.json", R"({"format_version": 2, "created_at": 0})");
  write_file(held / ".lock", std::to_string(::getppid()));  // a live process other than this one

  const std::pair<std::filesystem::path, std::string> refused[] = {
      {app.dir / "plain.vespolin", "Vespolin のライブラリではありません (vespolin.json が見つかりません): " +
                                       (app.dir / "plain.vespolin").string()},
      {app.dir / "missing.vespolin", "Vespolin のライブラリではありません (vespolin.json が見つかりません): " +
                                         (app.dir / "missing.vespolin").string()},
      {newer, "このライブラリはより新しいバージョンの Vespolin で作成されています"},
      {held, "このライブラリは別のプロセス (PID " + std::to_string(::getppid()) +
                 ") が開いています。クラウド同期越しの同時アクセスはサポートされません"},
  };
  for (const auto& [path, message] : refused) {
    EXPECT_TRUE(is_error(open_library(app, path), "library", message)) << path;
    EXPECT_EQ(open_root(app.state), open);
    EXPECT_EQ(read_file(open / ".lock"), own_pid());
    EXPECT_EQ(read_file(app.recent_list_file()), recent_before);
  }
  EXPECT_EQ(read_file(held / ".lock"), std::to_string(::getppid()));
  EXPECT_FALSE(std::filesystem::exists(newer / ".lock"));

  write_file(newer / "vespolin.json", "{not json");
  EXPECT_TRUE(is_error(open_library(app, newer), "json"));
  EXPECT_EQ(open_root(app.state), open);
}

TEST(LibraryCommands, StaleLockIsTakenOver) {
  TestApp app;
  std::filesystem::path root = app.create_library();
  ASSERT_TRUE(is_ok(call(*app.router, "library_close")));
  EXPECT_FALSE(std::filesystem::exists(root / ".lock"));
  for (const std::string& stale : std::vector<std::string>{std::to_string(ended_pid()), "garbage", "", "0"}) {
    write_file(root / ".lock", stale);
    ASSERT_TRUE(is_ok(open_library(app, root))) << stale;
    EXPECT_EQ(read_file(root / ".lock"), own_pid());
    ASSERT_TRUE(is_ok(call(*app.router, "library_close")));
  }
}

TEST(LibraryCommands, CloseReopenAndSwitch) {
  TestApp app;
  std::filesystem::path first = app.create_library("first.vespolin");
  ASSERT_TRUE(is_ok(call(*app.router, "library_close")));
  EXPECT_EQ(open_root(app.state), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(first / ".lock"));

  auto reopened = open_library(app, first);
  ASSERT_TRUE(is_ok(reopened));
  EXPECT_EQ(json::write(reopened.value), R"({"path":")" + first.string() + R"(","name":"first","formatVersion":1})");
  EXPECT_EQ(read_file(first / ".lock"), own_pid());

  // Opening another library closes the first: its lock goes, the second holds one.
  std::filesystem::path second = app.create_library("second.vespolin");
  EXPECT_EQ(open_root(app.state), second);
  EXPECT_FALSE(std::filesystem::exists(first / ".lock"));
  EXPECT_EQ(read_file(second / ".lock"), own_pid());
}

TEST(LibraryCommands, ReopeningTheOpenLibraryKeepsItOpenAsItIs) {
  TestApp app;
  std::filesystem::path root = app.create_library();
  ASSERT_TRUE(is_ok(open_library(app, root)));
  EXPECT_EQ(read_file(root / ".lock"), own_pid());
  // Another spelling of the same folder names the open library too; the reply
  // and the recent list take the spelling given.
  std::filesystem::path spelled = app.dir.path() / "." / "test.vespolin" / "";
  auto reply = open_library(app, spelled);
  ASSERT_TRUE(is_ok(reply));
  EXPECT_EQ(reply.value["path"], spelled.string());
  EXPECT_EQ(services::recent::load(app.recent_list_file())[0].path, spelled.string());
  EXPECT_EQ(open_root(app.state), root);
  EXPECT_EQ(read_file(root / ".lock"), own_pid());
  // It is not read again: a meta file damaged meanwhile does not close it.
  write_file(root / "vespolin.json", R"({"format_version": 1})");
  ASSERT_TRUE(is_ok(open_library(app, root)));
  EXPECT_EQ(open_root(app.state), root);
  // A reopen that fails leaves it open with its lock.
  std::filesystem::remove(app.recent_list_file());
  std::filesystem::create_directories(app.recent_list_file() / "in the way");
  EXPECT_TRUE(is_error(open_library(app, root), "io"));
  EXPECT_EQ(open_root(app.state), root);
  EXPECT_EQ(read_file(root / ".lock"), own_pid());
  ASSERT_TRUE(is_ok(call(*app.router, "library_close")));
  EXPECT_FALSE(std::filesystem::exists(root / ".lock"));
}

// A reloaded page opens its library again while an import runs, through the
// router with its own command thread as in the program: every item the import
// reports keeps its file with its recorded content.
TEST(LibraryCommands, OpeningTheOpenLibraryDuringAnImportKeepsEveryImportedFile) {
  TestApp app;
  std::vector<std::string> sources;
  for (int i = 0; i < 600; ++i) {
    sources.push_back((app.dir / "sources" / ("file-" + std::to_string(i) + ".txt")).string());
    write_file(sources.back(), "the text of file " + std::to_string(i));
  }
  platform::ThreadPool blocking(4);
  Router router(app.context(blocking), make_command_thread());
  const std::filesystem::path root = app.dir / "busy.vespolin";
  ASSERT_TRUE(is_ok(call(router, "library_create", path_args(root))));

  std::promise<platform::CommandReply> import_reply;
  ASSERT_TRUE(router.handle_text("items_import", json::write(json::Value{{"paths", sources}}),
                                 [&](platform::CommandReply reply) { import_reply.set_value(std::move(reply)); }));
  // Opened again once a batch of the import is on its way into files/.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto batch_under_way = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(root / "files")) {
      if (entry.path().filename().native().starts_with(".importing-batch-")) return true;
    }
    return false;
  };
  while (!batch_under_way() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(is_ok(call(router, "library_open", path_args(root))));

  platform::CommandReply imported = import_reply.get_future().get();
  ASSERT_TRUE(is_ok(imported));
  EXPECT_EQ(imported.value["imported"].size(), sources.size());
  EXPECT_EQ(imported.value["skipped"].size(), 0u) << json::write(imported.value["skipped"]);
  auto held = with_library(app.state, [&](vespolin::library::Library& library) -> Result<void> {
    for (const json::Value& item : imported.value["imported"]) {
      const std::string id = item["id"].get<std::string>();
      auto hash = media::hashing::blake3_file_hex(root / "files" / id / item["fileName"].get<std::string>());
      EXPECT_TRUE(hash && *hash == test_support::stored_hash(library, id)) << id;
    }
    return {};
  });
  EXPECT_TRUE(held);
}

// The folder of the open library is renamed (or moved) by another program. The
// commands then write nothing, neither at the old place, which would come back
// as a stray folder, nor anywhere else, and say why; opening the folder at its
// new place opens it there, keeping its lock, and the commands work again.
TEST(LibraryCommands, ALibraryMovedWhileOpenIsNotWrittenToUntilOpenedAtItsNewPlace) {
  TestApp app;
  const std::filesystem::path old_root = app.create_library("old.vespolin");
  const std::filesystem::path source = app.dir / "photo.txt";
  write_file(source, "some text");
  ASSERT_TRUE(is_ok(call(*app.router, "items_import", json::write(json::Value{{"paths", {source.string()}}}))));
  const std::filesystem::path new_root = app.dir / "new.vespolin";
  std::filesystem::rename(old_root, new_root);

  const std::string moved =
      "ライブラリのフォルダが開いたときの場所にありません。"
      "移動または名前の変更をした場合は新しい場所で開き直してください: " +
      old_root.string();
  EXPECT_TRUE(is_error(call(*app.router, "note_create", R"({"title":"after the move"})"), "library", moved));
  EXPECT_TRUE(is_error(call(*app.router, "items_import", json::write(json::Value{{"paths", {source.string()}}})),
                       "library", moved));
  EXPECT_TRUE(is_error(call(*app.router, "items_query", R"({"filter":{}})"), "library", moved));
  EXPECT_FALSE(std::filesystem::exists(old_root));

  ASSERT_TRUE(is_ok(open_library(app, new_root)));
  EXPECT_EQ(open_root(app.state), new_root);
  EXPECT_EQ(read_file(new_root / ".lock"), own_pid());
  ASSERT_TRUE(is_ok(call(*app.router, "note_create", R"({"title":"after the reopen"})")));
  auto listed = call(*app.router, "items_query", R"({"filter":{}})");
  ASSERT_TRUE(is_ok(listed));
  EXPECT_EQ(listed.value["total"], 2);
  EXPECT_FALSE(std::filesystem::exists(old_root));
  ASSERT_TRUE(is_ok(call(*app.router, "library_close")));
  EXPECT_FALSE(std::filesystem::exists(new_root / ".lock"));
}

// The files of a library whose user moves its folder `from` to `to` at a
// chosen rename: an import moves each copy into place by a rename.
class FilesMovedAway : public io::Files {
 public:
  FilesMovedAway(std::filesystem::path from, std::filesystem::path to) : from_(std::move(from)), to_(std::move(to)) {}

  // The folder moves just before the `nth` rename from now on.
  void move_before_rename(int nth) {
    renames_ = 0;
    nth_ = nth;
  }

 protected:
  int rename_call(const char* from, const char* to) override {
    if (++renames_ == nth_) std::filesystem::rename(from_, to_);
    return io::Files::rename_call(from, to);
  }

 private:
  std::filesystem::path from_;
  std::filesystem::path to_;
  int nth_ = 0;
  int renames_ = 0;
};

// The folder is moved while an import runs: the import stops there with the
// move's error, copies nothing to the old place, and what it imported before
// is whole in the moved library: each item with its file, nothing left over.
TEST(LibraryCommands, AnImportStopsWhenTheLibraryIsMovedAndKeepsWhatItImportedWhole) {
  TestApp app;
  const std::filesystem::path old_root = app.dir / "old.vespolin";
  const std::filesystem::path new_root = app.dir / "new.vespolin";
  FilesMovedAway files(old_root, new_root);
  app.state.library.value.emplace(test_support::must(vespolin::library::Library::create(old_root, files)));
  files.move_before_rename(3);
  json::Value paths = json::Value::array();
  for (int i = 0; i < 8; ++i) {
    const std::filesystem::path source = app.dir / ("text" + std::to_string(i) + ".txt");
    write_file(source, "text " + std::to_string(i));
    paths.push_back(source.string());
  }

  const std::string moved =
      "ライブラリのフォルダが開いたときの場所にありません。"
      "移動または名前の変更をした場合は新しい場所で開き直してください: " +
      old_root.string();
  EXPECT_TRUE(
      is_error(call(*app.router, "items_import", json::write(json::Value{{"paths", paths}})), "library", moved));
  EXPECT_FALSE(std::filesystem::exists(old_root));

  ASSERT_TRUE(is_ok(open_library(app, new_root)));
  platform::CommandReply checked = call(*app.router, "library_check");
  ASSERT_TRUE(is_ok(checked));
  EXPECT_EQ(json::write(checked.value["missing"]), "[]");
  EXPECT_EQ(json::write(checked.value["orphanDirs"]), "[]");
  std::lock_guard lock(app.state.library.mutex);
  const auto stored = test_support::stored_files(*app.state.library.value);
  EXPECT_EQ(stored.size(), 2u) << "the copies moved into place before the move";
  for (const test_support::StoredFile& item : stored) {
    auto hash = media::hashing::blake3_file_hex(new_root / "files" / item.id / item.file_name);
    EXPECT_TRUE(hash && *hash == item.content_hash) << item.file_name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(new_root / "files"), {}), 2);
}

// Starts an import of `sources` and runs its task: the reply comes while its
// thumbnail jobs wait in `pool`. Returns the ids of the new items.
std::vector<std::string> import_leaving_the_jobs(TestApp& app, test_support::ManualPool& pool,
                                                 const std::vector<std::filesystem::path>& sources) {
  json::Value paths = json::Value::array();
  for (const std::filesystem::path& source : sources) paths.push_back(source.string());
  std::optional<platform::CommandReply> imported;
  EXPECT_TRUE(app.router->handle_text("items_import", json::write(json::Value{{"paths", paths}}),
                                      [&](platform::CommandReply reply) { imported = std::move(reply); }));
  pool.run_queued();
  EXPECT_TRUE(imported && is_ok(*imported));
  EXPECT_GT(pool.pending(), 0u) << "the thumbnail jobs wait";
  std::vector<std::string> ids;
  if (imported) {
    for (const json::Value& item : imported->value["imported"]) ids.push_back(item["id"].get<std::string>());
  }
  return ids;
}

// Pictures of `colours`, 16 pixels square, in the test's folder.
std::vector<std::filesystem::path> pictures(TestApp& app, const std::vector<std::string>& colours) {
  std::vector<std::filesystem::path> files;
  for (const std::string& colour : colours) {
    files.push_back(app.dir / (colour + ".png"));
    test_support::convert("-size 16x16 xc:" + colour + " " + test_support::shell_quoted(files.back()));
  }
  return files;
}

// The window is closed (or the program killed) as an import replies, before its
// thumbnails are made: the next run's open of the library makes them.
TEST(LibraryCommands, ThumbnailsLeftWhenTheProgramEndsAreMadeByTheNextOpen) {
  test_support::ManualPool pool;
  TestApp app(&pool);
  const std::filesystem::path root = app.create_library();
  const std::vector<std::string> ids = import_leaving_the_jobs(app, pool, pictures(app, {"red", "green", "blue"}));
  ASSERT_EQ(ids.size(), 3u);
  app.state.exiting = true;
  pool.run_all();
  for (const std::string& id : ids) EXPECT_FALSE(std::filesystem::exists(root / "thumbs" / (id + ".webp"))) << id;

  app.state.exiting = false;  // as in the program's next run
  ASSERT_TRUE(is_ok(call(*app.router, "library_close")));
  ASSERT_TRUE(is_ok(open_library(app, root)));
  pool.run_all();
  for (const std::string& id : ids) EXPECT_TRUE(std::filesystem::exists(root / "thumbs" / (id + ".webp"))) << id;
}

// The folder is moved while the thumbnails of an import are still to be made:
// they are not made at the old place, which would come back as a stray folder,
// and opening the library at its new place makes them there.
TEST(LibraryCommands, ThumbnailsPendingWhenTheLibraryMovesAreMadeAtItsNewPlaceByItsOpen) {
  test_support::ManualPool pool;
  TestApp app(&pool);
  const std::filesystem::path old_root = app.create_library("old.vespolin");
  const std::vector<std::string> ids = import_leaving_the_jobs(app, pool, pictures(app, {"orange"}));
  ASSERT_EQ(ids.size(), 1u);

  const std::filesystem::path new_root = app.dir / "new.vespolin";
  std::filesystem::rename(old_root, new_root);
  pool.run_all();
  EXPECT_FALSE(std::filesystem::exists(old_root));

  ASSERT_TRUE(is_ok(open_library(app, new_root)));
  pool.run_all();
  EXPECT_TRUE(std::filesystem::exists(new_root / "thumbs" / (ids[0] + ".webp")));
  EXPECT_FALSE(std::filesystem::exists(old_root));
}

TEST(LibraryCommands, WideningFailuresAreOnlyLogged) {
  ScopedLogCapture log;
  TestApp app;
  app.file_scope.refuse_named("thumbs");
  std::filesystem::path root = app.create_library();
  EXPECT_EQ(app.file_scope.allowed(), (std::vector<std::filesystem::path>{root / "files", root / "trash"}));
  EXPECT_EQ(log.sink->lines(), std::vector<std::string>{"commands::library: asset protocol スコープの追加に失敗 (" +
                                                        (root / "thumbs").string() + "): I/O エラー: scope refused " +
                                                        (root / "thumbs").string()});
}

TEST(LibraryCommands, RecentListThroughTheCommands) {
  TestApp app;
  std::vector<std::filesystem::path> roots;
  for (int i = 0; i < 11; ++i) roots.push_back(app.create_library("lib" + std::to_string(i) + ".vespolin"));
  auto recent = call(*app.router, "library_recent");
  ASSERT_TRUE(is_ok(recent));
  ASSERT_EQ(recent.value.size(), 10u);
  EXPECT_EQ(recent.value[0]["path"], roots[10].string());
  EXPECT_EQ(recent.value[9]["path"], roots[1].string());
  EXPECT_EQ(recent.value[0].begin().key(), "path");

  ASSERT_TRUE(is_ok(open_library(app, roots[5])));
  recent = call(*app.router, "library_recent");
  EXPECT_EQ(recent.value[0]["path"], roots[5].string());
  EXPECT_EQ(recent.value[1]["path"], roots[10].string());
  EXPECT_EQ(recent.value.size(), 10u);

  auto removed = call(*app.router, "library_recent_remove", path_args(roots[10]));
  ASSERT_TRUE(is_ok(removed));
  EXPECT_EQ(removed.value.size(), 9u);
  EXPECT_EQ(removed.value[1]["path"], roots[9].string());
  EXPECT_EQ(call(*app.router, "library_recent").value, removed.value);
  // The library folder is not touched.
  EXPECT_TRUE(std::filesystem::exists(roots[10] / "vespolin.json"));
  EXPECT_TRUE(test_support::is_refusal(call(*app.router, "library_recent_remove", "{}"),
                                       "invalid args `path` for command `library_recent_remove`: command "
                                       "library_recent_remove missing required key path"));
}

// Items written straight into the open library's database, as an import of an
// earlier build, which recorded no excerpts and positions, would leave them; the
// library has no backfill markers, as such a build made none.
class Backfill : public testing::Test {
 protected:
  void SetUp() override {
    root_ = app_.create_library();
    execute("DELETE FROM meta WHERE key IN ('text_content_backfilled', 'exif_gps_backfilled')");
  }

  template <class F>
  auto run(F work) {
    return with_library(app_.state, [&](vespolin::library::Library& library) { return library.db().with_tx(work); });
  }

  void add_item(const std::string& id, const std::string& file_name, model::ItemKind kind, std::string_view content) {
    model::Item item;
    item.id = id;
    item.display_name = "name of " + id;
    item.file_name = file_name;
    item.ext = std::filesystem::path(file_name).extension().string().substr(1);
    item.kind = kind;
    write_file(root_ / "files" / id / file_name, content);
    item.size = static_cast<int64_t>(content.size());
    ASSERT_TRUE(run([&](repository::Connection& c) { return repository::items::insert(c, item, "hash-" + id, ""); }));
  }

  // Ids of the items whose full-text row matches `text`.
  std::vector<std::string> matching(const std::string& text) {
    auto ids = run([&](repository::Connection& c) {
      return c.query<std::string>(
          "SELECT m.item_id FROM items_fts JOIN items_fts_map m ON m.rowid = items_fts.rowid "
          "WHERE items_fts MATCH ?1 ORDER BY m.item_id",
          {"\"" + text + "\""}, [](const repository::Row& row) { return row.text(0); });
    });
    EXPECT_TRUE(ids);
    return ids ? *ids : std::vector<std::string>{};
  }

  std::optional<model::Item> item(const std::string& id) {
    auto found = run([&](repository::Connection& c) { return repository::items::get(c, id); });
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  void execute(const std::string& sql) {
    ASSERT_TRUE(run([&](repository::Connection& c) -> Result<void> {
      VESPOLIN_TRY(c.execute_batch(sql));
      return {};
    }));
  }

  void reopen() {
    ASSERT_TRUE(is_ok(call(*app_.router, "library_close")));
    ASSERT_TRUE(is_ok(open_library(app_, root_)));
  }

  // Holds back the refresh that opening starts: these tests are about the backfills alone.
  test_support::ManualPool background_;
  TestApp app_{&background_};
  std::filesystem::path root_;
};

TEST_F(Backfill, FillsExcerptsAndFullTextOfTextItemsOnce) {
  add_item("live", "note.md", model::ItemKind::Note, "\n\n  lighthouse keeper notes");
  add_item("trashed", "data.csv", model::ItemKind::Document, "trashed,lighthouse");
  add_item("binary", "odd.txt", model::ItemKind::Document, "lighthouse \xff\xfe");
  add_item("gone", "gone.txt", model::ItemKind::Document, "lighthouse");
  add_item("upper", "UP.MD", model::ItemKind::Other, "lighthouse");
  add_item("image", "pic.png", model::ItemKind::Image, "lighthouse");
  std::filesystem::create_directories(root_ / "trash");
  std::filesystem::rename(root_ / "files" / "trashed", root_ / "trash" / "trashed");
  std::filesystem::remove(root_ / "files" / "gone" / "gone.txt");
  execute("UPDATE items SET trashed_at = 5 WHERE id = 'trashed'; UPDATE items SET ext = 'MD' WHERE id = 'upper';");
  // A text item that lost its full-text rows, and one whose file name cannot be read.
  add_item("lost", "lost.md", model::ItemKind::Note, "lighthouse lost");
  execute("DELETE FROM items_fts_map WHERE item_id = 'lost'");
  add_item("blob", "blob.md", model::ItemKind::Note, "lighthouse");
  execute("UPDATE items SET file_name = X'00ff' WHERE id = 'blob'");

  ScopedLogCapture log;
  reopen();
  EXPECT_EQ(item("live")->excerpt, "lighthouse keeper notes");
  EXPECT_EQ(item("trashed")->excerpt, "trashed,lighthouse");
  EXPECT_EQ(item("binary")->excerpt, "");
  EXPECT_EQ(item("gone")->excerpt, "");
  EXPECT_EQ(item("upper")->excerpt, std::nullopt);  // "MD" is not an editable extension
  EXPECT_EQ(item("image")->excerpt, std::nullopt);
  EXPECT_EQ(item("lost")->excerpt, "lighthouse lost");
  EXPECT_EQ(matching("lighthouse"), (std::vector<std::string>{"live", "lost", "trashed"}));
  EXPECT_EQ(matching("name of gone"), std::vector<std::string>{"gone"});  // the row exists, its body is empty
  ASSERT_EQ(log.sink->lines().size(), 1u);
  EXPECT_NE(log.sink->lines()[0].find("services::backfill: 読めない行を飛ばしました (text_content_backfilled)"),
            std::string::npos);

  // Marked done: a later open leaves the excerpts as they are, until the marker goes.
  execute("UPDATE items SET excerpt = 'kept' WHERE id = 'live'");
  reopen();
  EXPECT_EQ(item("live")->excerpt, "kept");
  execute("DELETE FROM meta WHERE key = 'text_content_backfilled'");
  reopen();
  EXPECT_EQ(item("live")->excerpt, "lighthouse keeper notes");
}

TEST_F(Backfill, ReadsPositionsOfImagesOnce) {
  using test_support::ExifEntry;
  std::string with_gps = test_support::jpeg_with_exif(
      test_support::gps_entries({{35, 1}, {39, 1}, {3600, 100}}, "N", {{139, 1}, {45, 1}, {0, 1}}, "E"));
  add_item("located", "a.jpg", model::ItemKind::Image, with_gps);
  add_item("trashed", "b.jpg", model::ItemKind::Image, with_gps);
  add_item("plain", "c.jpg", model::ItemKind::Image, test_support::jpeg_with_exif({}));
  add_item("broken", "d.jpg", model::ItemKind::Image, "not an image");
  add_item("placed", "e.jpg", model::ItemKind::Image, with_gps);
  add_item("document", "f.pdf", model::ItemKind::Document, with_gps);
  std::filesystem::rename(root_ / "files" / "trashed", root_ / "trash" / "trashed");
  execute(
      "UPDATE items SET trashed_at = 5 WHERE id = 'trashed';"
      "UPDATE items SET latitude = 1.5, longitude = 2.5 WHERE id = 'placed';"
      "UPDATE items SET file_name = '../escape' WHERE id = 'broken';");

  reopen();
  for (const char* id : {"located", "trashed"}) {
    EXPECT_NEAR(item(id)->latitude.value_or(0), 35.66, 1e-9) << id;
    EXPECT_NEAR(item(id)->longitude.value_or(0), 139.75, 1e-9) << id;
  }
  EXPECT_EQ(item("plain")->latitude, std::nullopt);
  EXPECT_EQ(item("broken")->latitude, std::nullopt);
  EXPECT_EQ(item("placed")->latitude, 1.5);
  EXPECT_EQ(item("document")->latitude, std::nullopt);

  // Read once: a position that appears later is not picked up by the next open.
  write_file(root_ / "files" / "plain" / "c.jpg", with_gps);
  reopen();
  EXPECT_EQ(item("plain")->latitude, std::nullopt);
}

TEST_F(Backfill, AnEmptyLibraryGetsBothMarkers) {
  reopen();
  auto markers = run([](repository::Connection& c) {
    return c.query<std::string>("SELECT key || '=' || value FROM meta WHERE key LIKE '%backfilled' ORDER BY key", {},
                                [](const repository::Row& row) { return row.text(0); });
  });
  ASSERT_TRUE(markers);
  EXPECT_EQ(*markers, (std::vector<std::string>{"exif_gps_backfilled=1", "text_content_backfilled=1"}));
}

// A library made by this program holds only items whose excerpts and positions
// were recorded at import: its first open reads none of their files again.
TEST(LibraryCommands, ACreatedLibrarysFirstOpenReadsNoItemFile) {
  TestApp app;
  std::filesystem::path root = app.create_library();
  const std::filesystem::path note = app.dir / "sources" / "note.md";
  const std::filesystem::path photo = app.dir / "sources" / "photo.jpg";
  write_file(note, "alpha words");
  write_file(photo, test_support::jpeg_with_exif({}));
  auto imported = call(*app.router, "items_import", json::write(json::Value{{"paths", {note, photo}}}));
  ASSERT_TRUE(is_ok(imported));
  ASSERT_EQ(imported.value["imported"].size(), 2u);
  const std::string note_id = imported.value["imported"][0]["id"].get<std::string>();
  const std::string photo_id = imported.value["imported"][1]["id"].get<std::string>();
  ASSERT_TRUE(is_ok(call(*app.router, "library_close")));

  // What a backfill would read now differs from what the import recorded. The
  // note keeps its size and time, so the refresh after opening passes it over.
  const std::filesystem::path stored_note = root / "files" / note_id / "note.md";
  const auto note_time = std::filesystem::last_write_time(stored_note);
  write_file(stored_note, "omega words");
  std::filesystem::last_write_time(stored_note, note_time);
  write_file(root / "files" / photo_id / "photo.jpg",
             test_support::jpeg_with_exif(
                 test_support::gps_entries({{35, 1}, {39, 1}, {0, 1}}, "N", {{139, 1}, {45, 1}, {0, 1}}, "E")));

  ASSERT_TRUE(is_ok(open_library(app, root)));
  auto stored = with_library(app.state, [&](vespolin::library::Library& library) -> Result<model::Item> {
    model::Item photo_item = test_support::stored_item(library, photo_id);
    EXPECT_EQ(test_support::stored_item(library, note_id).excerpt, "alpha words");
    EXPECT_TRUE(test_support::search(library, "omega").empty());
    return photo_item;
  });
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->latitude, std::nullopt);
}

}  // namespace
}  // namespace vespolin::commands

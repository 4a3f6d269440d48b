// The refresh that opening a library starts in the background.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <thread>

#include "commands/library.h"
#include "media/hashing.h"
#include "platform/thread_pool.h"
#include "repository/sqlite.h"
#include "services/item_service/thumbnail.h"
#include "support/image_tools.h"
#include "support/item_files.h"
#include "support/log_capture.h"
#include "support/must.h"
#include "support/router_harness.h"

namespace vespolin::commands {
namespace {

using model::ItemKind;
using test_support::ItemOnDisk;
using test_support::kStoredTime;
using test_support::must;

// A library with items, closed so that its files can be changed "while it is
// closed"; open() then opens it with the background work held in `pool`.
class BackgroundRefresh : public testing::Test {
 protected:
  BackgroundRefresh() : app_(&pool_) { root_ = app_.create_library(); }

  vespolin::library::Library& open_library() { return *app_.state.library.value; }

  void put(const ItemOnDisk& item) { test_support::put_item(open_library(), item); }

  void close() { EXPECT_TRUE(test_support::is_ok(test_support::call(*app_.router, "library_close"))); }

  void open() {
    json::Value args = {{"path", root_.string()}};
    EXPECT_TRUE(test_support::is_ok(test_support::call(*app_.router, "library_open", json::write(args))));
  }

  void change(const std::string& relative_path, const std::string& content) {
    test_support::write_file(root_ / relative_path, content);
    test_support::set_modified_time(root_ / relative_path, kStoredTime + 60);
  }

  void paint(const std::string& relative_path) {
    test_support::convert("-size 30x20 xc:green " + test_support::shell_quoted(root_ / relative_path));
    test_support::set_modified_time(root_ / relative_path, kStoredTime + 60);
  }

  // More rows than the refresh reads at once (2,000): a picture changed on disk
  // first and last, and between them rows whose files are gone, which it passes over.
  void change_pictures_pages_apart() {
    put({"first", "first.png", ItemKind::Image, "x"});
    test_support::execute_sql(
        open_library(),
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO items (id, display_name, file_name, kind, size, content_hash, imported_at, "
        "modified_at, created_at) SELECT 'gone' || i, 'gone', 'gone.bin', 'other', 1, '', 0, 0, 0 "
        "FROM n");
    put({"last", "last.png", ItemKind::Image, "x"});
    close();
    paint("files/first/first.png");
    paint("files/last/last.png");
  }

  std::vector<std::string> event_texts() {
    std::vector<std::string> texts;
    for (const auto& [name, payload] : app_.events.events()) texts.push_back(name + " " + json::write(payload));
    return texts;
  }

  test_support::ManualPool pool_;
  test_support::TestApp app_;
  std::filesystem::path root_;
};

TEST_F(BackgroundRefresh, AnnouncesTheChangedItemsOnceThenRemakesTheirThumbnails) {
  put({"live", "live.png", ItemKind::Image, "x"});
  put({"binned", "binned.png", ItemKind::Image, "x", true});
  put({"broken", "broken.jpg", ItemKind::Image, "x"});
  put({"text", "text.txt", ItemKind::Document, "x"});
  put({"same", "same.png", ItemKind::Image, "x"});
  put({"removed", "removed.png", ItemKind::Image, "x"});
  close();
  paint("files/live/live.png");
  paint("trash/binned/binned.png");
  change("files/broken/broken.jpg", "not a picture");
  change("files/text/text.txt", "new text");
  std::filesystem::remove(root_ / "files/removed/removed.png");
  test_support::LogCapture log;

  open();
  EXPECT_EQ(pool_.pending(), 1u) << "the open replies without waiting for the refresh";
  EXPECT_TRUE(app_.events.events().empty());
  pool_.run_all();

  EXPECT_EQ(event_texts(), (std::vector<std::string>{"items:refreshed 4", R"(thumbnail:ready {"itemId":"live"})",
                                                     R"(thumbnail:ready {"itemId":"binned"})"}));
  EXPECT_TRUE(std::filesystem::exists(root_ / "thumbs/binned.webp"));
  EXPECT_EQ(test_support::stored_item(open_library(), "text").excerpt, "new text");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::Info);
  EXPECT_EQ(lines[0].target, "commands::library");
  EXPECT_EQ(lines[0].message.rfind("サムネイル再生成をスキップ (broken): ", 0), 0u) << lines[0].message;
}

// The thumbnails an earlier run marked as still to be made (it ended, was
// killed or lost the library's folder before their jobs ran) are made by the
// next open, trashed ones too, before those of the changes the refresh takes
// over; the marks of items that are gone go. No other thumbnail is made: not a
// missing one (a library another program filled has none, and opening it reads
// no item file), nor one older than its file.
TEST_F(BackgroundRefresh, MakesTheThumbnailsMarkedAsStillToBeMadeAndNoOthers) {
  test_support::convert("-size 8x8 xc:gray " + test_support::shell_quoted(app_.dir / "gray.png"));
  const std::string picture = test_support::read_file(app_.dir / "gray.png");
  put({"changed", "changed.png", ItemKind::Image, picture});
  put({"marked", "marked.png", ItemKind::Image, picture});
  put({"binned", "binned.png", ItemKind::Image, picture, true});
  put({"bare", "bare.png", ItemKind::Image, picture});
  put({"older", "older.png", ItemKind::Image, picture});
  test_support::write_file(root_ / "thumbs/older.webp", "webp");
  test_support::set_modified_time(root_ / "thumbs/older.webp", kStoredTime - 1);
  for (const char* id : {"marked", "binned", "gone"}) must(services::item_service::mark_pending(root_, id));
  close();
  paint("files/changed/changed.png");

  open();
  pool_.run_all();
  EXPECT_EQ(event_texts(), (std::vector<std::string>{"items:refreshed 1", R"(thumbnail:ready {"itemId":"binned"})",
                                                     R"(thumbnail:ready {"itemId":"marked"})",
                                                     R"(thumbnail:ready {"itemId":"changed"})"}));
  EXPECT_FALSE(std::filesystem::exists(root_ / "thumbs/bare.webp"));
  EXPECT_EQ(test_support::read_file(root_ / "thumbs/older.webp"), "webp");
  EXPECT_TRUE(services::item_service::pending_ids(root_).empty());
}

// A change the refresh takes over has its thumbnail made again once, even when
// the program ends before the job runs, whatever the times of file and
// thumbnail: a copy that kept its older time (a restore from a backup) is made
// at the next open, and a picture dated in the future not at every open.
TEST_F(BackgroundRefresh, MakesTheThumbnailOfAChangeItTookOverOnceWhateverTheTimes) {
  put({"restored", "restored.png", ItemKind::Image, "x"});
  put({"future", "future.png", ItemKind::Image, "x"});
  for (const char* id : {"restored", "future"}) {
    test_support::write_file(root_ / "thumbs" / (std::string(id) + ".webp"), "old");
    test_support::set_modified_time(root_ / "thumbs" / (std::string(id) + ".webp"), kStoredTime);
  }
  close();
  test_support::convert("-size 30x20 xc:green " + test_support::shell_quoted(root_ / "files/restored/restored.png"));
  test_support::set_modified_time(root_ / "files/restored/restored.png", kStoredTime - 3600);
  test_support::convert("-size 30x20 xc:blue " + test_support::shell_quoted(root_ / "files/future/future.png"));
  test_support::set_modified_time(root_ / "files/future/future.png", vespolin::library::now_epoch() + 365 * 24 * 3600);

  open();
  pool_.run_queued();  // the refresh took the changes over and queued their jobs
  app_.state.exiting = true;
  pool_.run_all();
  EXPECT_EQ(event_texts(), std::vector<std::string>{"items:refreshed 2"});

  app_.state.exiting = false;  // as in the program's next run
  close();
  open();
  pool_.run_all();
  EXPECT_EQ(event_texts(), (std::vector<std::string>{"items:refreshed 2", R"(thumbnail:ready {"itemId":"future"})",
                                                     R"(thumbnail:ready {"itemId":"restored"})"}));
  EXPECT_NE(test_support::read_file(root_ / "thumbs/restored.webp"), "old");

  close();
  open();
  pool_.run_all();
  EXPECT_EQ(event_texts().size(), 3u) << "made again at a later open";
}

TEST_F(BackgroundRefresh, SaysNothingWhenNothingChanged) {
  put({"same", "same.png", ItemKind::Image, "x"});
  close();
  test_support::LogCapture log;
  open();
  EXPECT_EQ(pool_.run_all(), 1u);
  EXPECT_TRUE(app_.events.events().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(BackgroundRefresh, DoesNothingWhenTheLibraryIsClosedBeforeItRuns) {
  put({"text", "text.txt", ItemKind::Document, "x"});
  close();
  change("files/text/text.txt", "changed");
  open();
  close();
  pool_.run_all();
  EXPECT_TRUE(app_.events.events().empty());

  open();
  pool_.run_all();
  EXPECT_EQ(event_texts(), std::vector<std::string>{"items:refreshed 1"}) << "the change was still there";
}

// The jobs find their item's file when they run: a rename after the refresh
// took the change over costs no thumbnail.
TEST_F(BackgroundRefresh, RemakesTheThumbnailOfAnItemRenamedMeanwhile) {
  put({"photo", "photo.png", ItemKind::Image, "x"});
  close();
  paint("files/photo/photo.png");
  open();
  pool_.run_queued();
  json::Value rename = {{"id", "photo"}, {"name", "holiday"}};
  EXPECT_TRUE(test_support::is_ok(test_support::call(*app_.router, "item_rename", json::write(rename))));
  pool_.run_all();
  EXPECT_EQ(event_texts(), (std::vector<std::string>{"items:refreshed 1", R"(thumbnail:ready {"itemId":"photo"})"}));
}

// Another library opened while the refresh runs ends it between two pages; the
// thumbnails of what it took over are remade all the same, in its library's
// folder, since the rows taken over match their files now and no later refresh
// would find them changed.
TEST_F(BackgroundRefresh, RemakesTheThumbnailsOfWhatItTookOverWhenCutShort) {
  change_pictures_pages_apart();
  open();
  pool_.run_queued();
  app_.create_library("other.vespolin");
  pool_.run_all();
  EXPECT_EQ(event_texts(), std::vector<std::string>{R"(thumbnail:ready {"itemId":"first"})"});
  EXPECT_TRUE(std::filesystem::exists(root_ / "thumbs/first.webp"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "thumbs/last.webp"));
}

// When the program ends, the refresh ends between two pages instead of holding
// the exit up: no further page is taken over. The next run's open first makes
// the thumbnail of what it took over, which stayed marked as still to be made,
// then takes up the rest.
TEST_F(BackgroundRefresh, TakesOverNoFurtherPageOnceTheProgramEnds) {
  change_pictures_pages_apart();
  for (const char* id : {"first", "last"}) {
    test_support::write_file(root_ / "thumbs" / (std::string(id) + ".webp"), "old");
    test_support::set_modified_time(root_ / "thumbs" / (std::string(id) + ".webp"), kStoredTime + 3600);
  }
  open();
  pool_.run_queued();
  EXPECT_NE(test_support::stored_item(open_library(), "first").size, 1);
  app_.state.exiting = true;
  pool_.run_all();
  EXPECT_EQ(test_support::stored_item(open_library(), "last").size, 1) << "a page taken over after the end";
  EXPECT_TRUE(app_.events.events().empty());

  app_.state.exiting = false;  // as in the program's next run
  close();
  open();
  pool_.run_all();
  EXPECT_EQ(event_texts(), (std::vector<std::string>{R"(thumbnail:ready {"itemId":"first"})", "items:refreshed 1",
                                                     R"(thumbnail:ready {"itemId":"last"})"}));
}

// Sets `flag`, from a thread of its own, once `file` has been read from.
class SetOnFirstRead {
 public:
  SetOnFirstRead(const std::filesystem::path& file, std::atomic<bool>& flag)
      : inotify_(::inotify_init1(IN_CLOEXEC)), watch_(::inotify_add_watch(inotify_, file.c_str(), IN_ACCESS)) {
    EXPECT_GE(watch_, 0) << file;
    thread_ = std::thread([this, &flag] {
      alignas(inotify_event) char events[4096];
      // Removing the watch (the destructor) wakes the thread too, with IN_IGNORED.
      if (::read(inotify_, events, sizeof events) > 0 && (reinterpret_cast<inotify_event*>(events)->mask & IN_ACCESS)) {
        flag = true;
      }
    });
  }
  ~SetOnFirstRead() {
    ::inotify_rm_watch(inotify_, watch_);
    thread_.join();
    ::close(inotify_);
  }

 private:
  int inotify_;
  int watch_;
  std::thread thread_;
};

// What this process has read from files so far, in bytes.
uint64_t bytes_read() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value && key != "rchar:") {
  }
  return value;
}

// When the program ends while the refresh hashes a large file, it ends between
// two reads instead of reading the rest before the exit can go on: the item's
// row stays as it was, so that the next run's open takes it over.
TEST_F(BackgroundRefresh, EndsInsideTheHashingOfALargeFileOnceTheProgramEnds) {
  put({"large", "large.bin", ItemKind::Other, "x"});
  close();
  // A hole, which costs no disk: long enough to read, at the refresh's lowest
  // priority, that the program surely ends long before the end of the file.
  constexpr uintmax_t kLarge = uintmax_t{256} << 20;
  const std::filesystem::path file = root_ / "files/large/large.bin";
  std::filesystem::resize_file(file, kLarge);
  test_support::set_modified_time(file, kStoredTime + 60);
  {
    SetOnFirstRead exit_when_read(file, app_.state.exiting);
    const uint64_t read_before = bytes_read();
    open();
    pool_.run_all();
    EXPECT_LT(bytes_read() - read_before, kLarge / 2) << "the file was read to the end";
  }
  EXPECT_TRUE(app_.state.exiting);
  EXPECT_TRUE(app_.events.events().empty());
  EXPECT_EQ(test_support::stored_item(open_library(), "large").size, 1);

  app_.state.exiting = false;  // as in the program's next run
  close();
  open();
  pool_.run_all();
  EXPECT_EQ(event_texts(), std::vector<std::string>{"items:refreshed 1"});
  EXPECT_EQ(test_support::stored_item(open_library(), "large").size, static_cast<int64_t>(kLarge));
}

// A reloaded page opens the open library again: no second refresh of it starts
// while one runs, but one does once it has ended.
TEST_F(BackgroundRefresh, StartsNoSecondRefreshOfTheOpenLibraryWhileOneRuns) {
  open();
  EXPECT_EQ(pool_.pending(), 1u);
  open();
  EXPECT_EQ(pool_.pending(), 1u) << "a second refresh of the open library";
  pool_.run_all();
  open();
  EXPECT_EQ(pool_.pending(), 1u);
}

// Opened anew, after another library, the library gets a refresh of its own
// even while one from before has not ended: what changed while it was closed
// may lie on the pages that one has done. The one from before takes over
// nothing more; the new one announces the change once.
TEST_F(BackgroundRefresh, OpeningTheLibraryAnewEndsTheRefreshFromBefore) {
  put({"text", "text.txt", ItemKind::Document, "x"});
  close();
  open();
  app_.create_library("other.vespolin");
  change("files/text/text.txt", "changed while closed");
  open();
  EXPECT_EQ(pool_.pending(), 2u);
  ASSERT_TRUE(pool_.run_first());
  EXPECT_EQ(test_support::stored_item(open_library(), "text").size, 1) << "taken over by the refresh from before";
  EXPECT_TRUE(app_.events.events().empty());
  pool_.run_all();
  EXPECT_EQ(event_texts(), std::vector<std::string>{"items:refreshed 1"});
}

TEST_F(BackgroundRefresh, LogsAFailedRefreshAndKeepsWhatItTookOver) {
  for (const char* id : {"a", "b", "c"}) put({id, std::string(id) + ".txt", ItemKind::Document, "x"});
  test_support::execute_sql(open_library(),
                            "CREATE TRIGGER fail_b BEFORE UPDATE OF size ON items WHEN NEW.id = 'b' "
                            "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  close();
  for (const char* id : {"a", "b", "c"}) change("files/" + std::string(id) + "/" + id + ".txt", "changed");
  test_support::LogCapture log;
  open();
  pool_.run_all();

  EXPECT_TRUE(app_.events.events().empty());
  EXPECT_EQ(test_support::stored_item(open_library(), "a").size, 7);
  EXPECT_EQ(test_support::stored_item(open_library(), "c").size, 1);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, platform::LogLevel::Warn);
  EXPECT_EQ(lines[0].target, "commands::library");
  EXPECT_EQ(lines[0].message.rfind("実体変更の反映に失敗: ", 0), 0u) << lines[0].message;
  EXPECT_NE(lines[0].message.find("injected failure"), std::string::npos);
}

// Calls `hook` on the writing thread each time a row's size is written, as the
// take-over writes each changed item's, for as long as the library is open.
void call_at_each_size_write(vespolin::library::Library& library, std::function<void()>& hook) {
  auto call_hook = [](sqlite3_context* context, int, sqlite3_value**) {
    (*static_cast<std::function<void()>*>(sqlite3_user_data(context)))();
  };
  ASSERT_TRUE(library.db().with([&](repository::Connection& connection) -> Result<void> {
    if (sqlite3_create_function_v2(connection.handle(), "size_written", 0, SQLITE_UTF8, &hook, call_hook, nullptr,
                                   nullptr, nullptr) != SQLITE_OK) {
      return AppError::db("cannot add the function");
    }
    return connection.execute_batch(
        "CREATE TEMP TRIGGER size_written AFTER UPDATE OF size ON items BEGIN SELECT size_written(); END");
  }));
}

// The refresh takes over the changes of a page a few at a time, each under a
// hold of the library slot of its own, and a command waiting for the slot goes
// before the next part: it waits for the writes of one part, not of the page.
TEST_F(BackgroundRefresh, ACommandWaitingForTheLibraryGoesBeforeTheRestOfThePage) {
  constexpr int kItems = 100;
  for (int i = 0; i < kItems; ++i)
    put({"item" + std::to_string(i), std::to_string(i) + ".txt", ItemKind::Document, "x"});
  close();
  for (int i = 0; i < kItems; ++i)
    change("files/item" + std::to_string(i) + "/" + std::to_string(i) + ".txt", "changed");
  open();

  std::atomic<int> written = 0;
  std::atomic<int> written_before_the_command = -1;
  std::thread command;
  std::function<void()> hook = [&] {
    if (++written != 1) return;
    command = std::thread([&] {
      auto ran = with_library(app_.state, [&](vespolin::library::Library&) -> Result<void> {
        written_before_the_command = written.load();
        return {};
      });
      EXPECT_TRUE(ran);
    });
    while (app_.state.slot_waiters == 0) std::this_thread::yield();
  };
  call_at_each_size_write(open_library(), hook);
  std::thread refresher([&] { pool_.run_all(); });
  refresher.join();
  command.join();

  EXPECT_GE(written_before_the_command, 1);
  EXPECT_LE(written_before_the_command, 4) << "the command waited for more than one part";
  EXPECT_EQ(written, kItems);
  EXPECT_EQ(event_texts(), std::vector<std::string>{"items:refreshed " + std::to_string(kItems)});
}

// Counts, when items:refreshed is sent, the changed items the catalogue holds by
// then: what a page reloading at that moment sees. The refresh announces while it
// holds the library slot, so the open library is read as it stands.
class SeenOnAnnouncement : public platform::EventSink {
 public:
  SeenOnAnnouncement(AppState& state, int64_t changed_size) : state_(state), changed_size_(changed_size) {}

  void emit(std::string_view event, const json::Value& payload) override {
    if (event != "items:refreshed") return;
    ASSERT_TRUE(state_.library.value);
    auto seen = state_.library.value->db().with([&](repository::Connection& connection) {
      return connection.query_first<int64_t>("SELECT count(*) FROM items WHERE size = ?1", {changed_size_},
                                             [](const repository::Row& row) { return row.integer(0); });
    });
    ASSERT_TRUE(seen && *seen);
    std::lock_guard lock(mutex_);
    announced_ = std::make_pair(payload.get<int64_t>(), **seen);
  }

  // The number announced and the changed items seen then, once announced.
  std::optional<std::pair<int64_t, int64_t>> announced() {
    std::lock_guard lock(mutex_);
    return announced_;
  }

 private:
  AppState& state_;
  int64_t changed_size_;
  std::mutex mutex_;
  std::optional<std::pair<int64_t, int64_t>> announced_;
};

// The refresh lets commands run while it tests the files: queries, renames and
// trash moves meanwhile (through the router with its own command thread, as in
// the program) change nothing of what it takes over and announces.
TEST_F(BackgroundRefresh, TakesOverAndAnnouncesExactlyTheChangedFilesWhileCommandsRun) {
  constexpr int kItems = 600;
  const std::string changed_content = "changed content";
  std::vector<ItemOnDisk> items;
  for (int i = 0; i < kItems; ++i) {
    items.push_back({"item" + std::to_string(i), "file" + std::to_string(i) + ".txt", ItemKind::Document, "x"});
    put(items.back());
  }
  close();
  int64_t changed = 0;
  for (int i = 0; i < kItems; i += 3, ++changed) {
    change("files/" + items[i].id + "/" + items[i].file_name, changed_content);
  }

  SeenOnAnnouncement sink(app_.state, static_cast<int64_t>(changed_content.size()));
  {
    platform::ThreadPool blocking(4);
    Router router(
        Context{app_.state, sink, blocking, app_.file_scope, app_.clipboard, app_.launcher, app_.recent_list_file()},
        make_command_thread());
    auto ok = [&](std::string_view name, const json::Value& args) {
      EXPECT_TRUE(test_support::is_ok(test_support::call(router, name, json::write(args)))) << name;
    };
    ok("library_open", {{"path", root_.string()}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (int i = 0; !sink.announced() && std::chrono::steady_clock::now() < deadline; ++i) {
      ok("items_query", {{"filter", json::Value::object()}});
      if (i < kItems / 2) {
        ok("item_rename", {{"id", items[i * 2].id}, {"name", "renamed" + std::to_string(i)}});
        if (i % 5 == 0) ok("items_trash", {{"ids", {items[i * 2 + 1].id}}});
      }
    }
  }  // the refresh has ended with its pool
  ASSERT_TRUE(sink.announced()) << "no announcement within a minute";
  EXPECT_EQ(*sink.announced(), std::make_pair(changed, changed));
  for (const ItemOnDisk& item : items) {
    model::Item stored = test_support::stored_item(open_library(), item.id);
    auto file = open_library().item_file(stored.id, stored.trashed_at.has_value(), stored.file_name);
    ASSERT_TRUE(file);
    auto hash = media::hashing::blake3_file_hex(*file);
    EXPECT_TRUE(hash && *hash == test_support::stored_hash(open_library(), item.id)) << item.id;
  }
}

}  // namespace
}  // namespace vespolin::commands

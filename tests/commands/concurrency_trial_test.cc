// A standing trial of the commands against each other: several threads call the
// real router, with its command thread and a pool for the asynchronous commands
// and the thumbnails, at random: imports, renames, trash and restore, deletions,
// tag and note edits, queries, checks, opens of the open library and of a second
// one, and closes. Every call must be answered with a reply or with an error
// that the race explains (an item or tag another thread removed, or that lives
// in the other library; no library open); afterwards, once each library has been
// opened and checked again, every item's file lies where its row says, with the
// recorded size and hash, nothing is left over in files/ and trash/, thumbs/
// holds thumbnails of existing items only, every live picture has one, and no
// thumbnail is older than its picture.
//
// VESPOLIN_TRIAL_SECONDS sets how long the threads call (3 by default; 240 by
// hand), VESPOLIN_TRIAL_THREADS how many they are (4), VESPOLIN_TRIAL_SEED the
// seed of their choices (a fixed one).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/png_encoder.h"
#include "media/hashing.h"
#include "platform/thread_pool.h"
#include "support/fuzz_budget.h"
#include "support/item_files.h"
#include "support/must.h"
#include "support/router_harness.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Random = std::mt19937_64;

// Ids handed out by replies, shared by the calling threads; an id may name an
// item or tag that another thread has removed since.
class SharedIds {
 public:
  void add(std::string id) {
    std::lock_guard lock(mutex_);
    ids_.push_back(std::move(id));
  }
  void remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase(ids_, id);
  }
  // A random id, or a made-up one while there is none.
  std::string pick(Random& random) {
    std::lock_guard lock(mutex_);
    if (ids_.empty()) return "none";
    return ids_[std::uniform_int_distribution<size_t>(0, ids_.size() - 1)(random)];
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> ids_;
};

// What went wrong, from any thread.
class Faults {
 public:
  void add(std::string fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex_);
    return faults_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> faults_;
};

// An error a call may meet because another thread got there first: the item or
// tag is gone or lives in the library that is not open (or, for a note, was
// trashed or never was a note), or no library is open.
bool explained_by_the_race(const json::Value& error) {
  const std::string message = error["message"].get<std::string>();
  if (error["code"] == "invalid_input" || error["code"] == "no_library_open") return true;
  return error["code"] == "db" && message.find("FOREIGN KEY constraint failed") != std::string::npos;
}

// The error of a command on a library whose folder was moved since it was opened.
bool is_move_error(const json::Value& error) {
  return error["code"] == "library" &&
         error["message"].get<std::string>().starts_with("ライブラリのフォルダが開いたときの場所にありません");
}

class ConcurrencyTrial : public testing::Test {
 protected:
  ConcurrencyTrial() {
    app_.router = std::make_unique<Router>(app_.context(*pool_), make_command_thread());
    other_root_ = app_.create_library("other.vespolin");
    root_ = app_.create_library("trial.vespolin");
  }
  ~ConcurrencyTrial() override { finish_the_calls(); }

  // Waits for the commands handed to the router, then for the thumbnails and
  // refreshes they started: the pool runs its whole queue, jobs queued meanwhile
  // included, before it goes.
  void finish_the_calls() {
    app_.router.reset();
    pool_.reset();
  }

  // One thread's calls until `deadline`.
  void call_at_random(int thread, Clock::time_point deadline) {
    Random random(test_support::env_number("VESPOLIN_TRIAL_SEED", 31) + thread);
    const fs::path sources = app_.dir / ("sources-" + std::to_string(thread));
    fs::create_directories(sources);
    for (uint64_t n = 0; Clock::now() < deadline; ++n) {
      const std::string unique = std::to_string(thread) + "-" + std::to_string(n);
      const int choice = std::uniform_int_distribution<int>(0, 99)(random);
      if (choice < 20) {
        import_new_files(sources, unique, random);
      } else if (choice < 30) {
        call("item_rename", {{"id", items_.pick(random)}, {"name", "renamed " + unique}});
      } else if (choice < 38) {
        call("items_trash", {{"ids", {items_.pick(random), items_.pick(random)}}});
      } else if (choice < 46) {
        call("items_restore", {{"ids", {items_.pick(random)}}});
      } else if (choice < 48) {
        const std::string id = items_.pick(random);
        if (call("items_delete_permanently", {{"ids", {id}}})) items_.remove(id);
      } else if (choice < 53) {
        if (auto tag = call("tag_create", {{"name", "tag " + unique}})) tags_.add((*tag)["id"].get<std::string>());
      } else if (choice < 61) {
        call("items_add_tags",
             {{"itemIds", {items_.pick(random), items_.pick(random)}}, {"tagIds", {tags_.pick(random)}}});
      } else if (choice < 65) {
        call("items_remove_tags", {{"itemIds", {items_.pick(random)}}, {"tagIds", {tags_.pick(random)}}});
      } else if (choice < 68) {
        call("tag_rename", {{"id", tags_.pick(random)}, {"name", "renamed tag " + unique}});
      } else if (choice < 70) {
        const std::string id = tags_.pick(random);
        if (call("tag_delete", {{"id", id}})) tags_.remove(id);
      } else if (choice < 74) {
        if (auto note = call("note_create", {{"title", "note " + unique}})) {
          items_.add((*note)["id"].get<std::string>());
        }
      } else if (choice < 79) {
        call("note_write", {{"id", items_.pick(random)}, {"content", "text " + unique}});
      } else if (choice < 88) {
        const bool in_trash = choice % 2 == 0;
        call("items_query", {{"filter", {{"inTrash", in_trash}, {"text", "renamed"}}}, {"sort", "nameAsc"}});
      } else if (choice < 90) {
        call("tags_list", json::Value::object());
      } else if (choice < 96) {
        call("library_open", {{"path", root_.string()}});
      } else if (choice < 98) {
        call("library_open", {{"path", other_root_.string()}});
      } else if (choice < 99) {
        call("library_close", json::Value::object());
      } else {
        call("library_check", json::Value::object());
      }
    }
  }

  // Imports new files (text and pictures, mostly one to three, now and then a
  // batch of thirty); each must become an item.
  void import_new_files(const fs::path& sources, const std::string& unique, Random& random) {
    const int count = std::uniform_int_distribution<int>(0, 9)(random) == 0 ? 30 : 1 + static_cast<int>(random() % 3);
    json::Value paths = json::Value::array();
    for (int i = 0; i < count; ++i) {
      const std::string name = unique + "-" + std::to_string(i);
      const fs::path file = sources / (i % 2 == 0 ? name + ".txt" : name + ".png");
      test_support::write_file(file, i % 2 == 0 ? "text " + name : picture(random));
      paths.push_back(file.string());
    }
    auto reply = call("items_import", {{"paths", paths}});
    if (!reply) return;
    for (const auto& item : (*reply)["imported"]) items_.add(item["id"].get<std::string>());
    for (const auto& skipped : (*reply)["skipped"]) faults_.add("import skipped a new file: " + json::write(skipped));
  }

  static std::string picture(Random& random) {
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (auto& byte : pixels) byte = static_cast<uint8_t>(random());
    auto png = encode_png({16, 16}, pixels);
    return png ? std::string(png->begin(), png->end()) : std::string();
  }

  // The reply of a call, or none for an error; any answer but a reply or an error
  // that the race explains is a fault.
  std::optional<json::Value> call(std::string_view name, const json::Value& args) {
    calls_.fetch_add(1);
    platform::CommandReply reply = test_support::call(*app_.router, name, json::write(args));
    if (reply.kind == platform::CommandReply::Kind::Ok) return std::move(reply.value);
    const bool explained = reply.kind == platform::CommandReply::Kind::Error &&
                           (explained_by_the_race(reply.value) || (folder_moves_ && is_move_error(reply.value)));
    if (!explained) {
      faults_.add(std::string(name) + " " + json::write(args) + ": " +
                  (reply.kind == platform::CommandReply::Kind::Error ? json::write(reply.value) : reply.text));
    }
    return std::nullopt;
  }

  // Opens and checks each library once more, as the user would after a busy
  // while, and waits for everything that started.
  void reopen_and_check_each_library() {
    for (const fs::path& root : {other_root_, root_}) {
      call("library_open", {{"path", root.string()}});
      call("library_check", json::Value::object());
    }
    finish_the_calls();
  }

  // Every row's file where the row says, with its size and hash; no folder or
  // file in files/ or trash/ that no row names, and nothing in thumbs/ but the
  // thumbnails of rows; a thumbnail for every live picture (a trashed one may
  // lack it: its job may have failed on a file moved at that moment, and the
  // check makes none for the trash, nor an open of the library open already),
  // none older than its picture, and none still to be made but a trashed one's.
  void check_the_library(library::Library& library) {
    const fs::path& root = library.root();
    const std::vector<test_support::StoredFile> rows = test_support::stored_files(library);
    std::set<fs::path> expected_entries = {root / "thumbs/.pending"};
    for (const test_support::StoredFile& row : rows) {
      const fs::path folder = root / (row.trashed ? "trash" : "files") / row.id;
      const fs::path file = folder / row.file_name;
      const fs::path thumbnail = root / "thumbs" / (row.id + ".webp");
      expected_entries.insert(folder);
      expected_entries.insert(file);
      expected_entries.insert(thumbnail);
      if (row.trashed) expected_entries.insert(root / "thumbs/.pending" / row.id);
      std::error_code error;
      if (!fs::is_regular_file(file, error)) {
        faults_.add("no file for its row: " + file.string());
        continue;
      }
      auto hash = media::hashing::blake3_file_hex(file);
      if (static_cast<int64_t>(fs::file_size(file)) != row.size || !hash || *hash != row.content_hash) {
        faults_.add("file and row differ: " + file.string());
      }
      if (row.kind != model::ItemKind::Image) continue;
      if (!fs::exists(thumbnail, error)) {
        if (!row.trashed) faults_.add("no thumbnail: " + file.string());
      } else if (fs::last_write_time(thumbnail) < fs::last_write_time(file)) {
        faults_.add("thumbnail older than its picture: " + file.string());
      }
    }
    for (std::string_view area : {"files", "trash", "thumbs"}) {
      for (const auto& entry : fs::recursive_directory_iterator(root / area)) {
        if (!expected_entries.contains(entry.path())) faults_.add("left over: " + entry.path().string());
      }
    }
    items_in_libraries_ += rows.size();
  }

  // Imports, checks and queries at random until `deadline`.
  void import_and_check_at_random(int thread, Clock::time_point deadline) {
    Random random(test_support::env_number("VESPOLIN_TRIAL_SEED", 31) + thread);
    const fs::path sources = app_.dir / ("sources-" + std::to_string(thread));
    fs::create_directories(sources);
    for (uint64_t n = 0; Clock::now() < deadline; ++n) {
      const int choice = std::uniform_int_distribution<int>(0, 19)(random);
      if (choice < 14) {
        import_new_files(sources, std::to_string(thread) + "-" + std::to_string(n), random);
      } else if (choice < 16) {
        call("library_check", json::Value::object());
      } else {
        call("items_query", {{"filter", json::Value::object()}});
      }
    }
  }

  // Moves the trial library's folder to a new place now and then until
  // `deadline`, and opens it there, as its user would after moving it.
  void move_the_library_now_and_then(Clock::time_point deadline) {
    Random random(test_support::env_number("VESPOLIN_TRIAL_SEED", 31));
    for (int move = 1; Clock::now() < deadline; ++move) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 400)(random)));
      const fs::path next = app_.dir / ("moved-" + std::to_string(move) + ".vespolin");
      fs::rename(root_, next);
      places_left_.push_back(root_);
      root_ = next;
      if (!call("library_open", {{"path", root_.string()}})) return;
    }
  }

  std::unique_ptr<platform::ThreadPool> pool_ = std::make_unique<platform::ThreadPool>(4);
  test_support::TestApp app_{pool_.get()};
  fs::path root_;
  fs::path other_root_;
  // Whether the trial library's folder moves (see move_the_library_now_and_then),
  // and the places it left.
  bool folder_moves_ = false;
  std::vector<fs::path> places_left_;
  SharedIds items_;
  SharedIds tags_;
  Faults faults_;
  std::atomic<uint64_t> calls_ = 0;
  size_t items_in_libraries_ = 0;
};

TEST_F(ConcurrencyTrial, ConcurrentCommandsLeaveEveryItemWholeAndNothingOver) {
  const uint64_t seconds = test_support::env_number("VESPOLIN_TRIAL_SECONDS", 3);
  const uint64_t threads = test_support::env_number("VESPOLIN_TRIAL_THREADS", 4);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> callers;
  for (uint64_t t = 0; t < threads; ++t)
    callers.emplace_back([&, t] { call_at_random(static_cast<int>(t), deadline); });
  for (auto& caller : callers) caller.join();
  reopen_and_check_each_library();
  {
    std::lock_guard lock(app_.state.library.mutex);
    ASSERT_TRUE(app_.state.library.value);
    check_the_library(*app_.state.library.value);
  }
  library::Library other = test_support::must(library::Library::open(other_root_));
  check_the_library(other);

  const std::vector<std::string> faults = faults_.all();
  std::cout << "concurrency trial: " << threads << " threads, " << seconds << " s, " << calls_ << " calls, "
            << items_in_libraries_ << " items at the end, " << faults.size() << " faults\n";
  for (size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
}

// The trial library's folder moves to a new place now and then, and is opened
// there, while threads import and check: a command that meets a move fails with
// its error; nothing is made at a place the folder left; at its last place,
// opened and checked again, the library is whole.
TEST_F(ConcurrencyTrial, ALibraryMovedWhileImportsAndChecksRunIsWholeWhereItLastWent) {
  const uint64_t seconds = test_support::env_number("VESPOLIN_TRIAL_SECONDS", 3);
  const uint64_t threads = test_support::env_number("VESPOLIN_TRIAL_THREADS", 4);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  folder_moves_ = true;
  std::vector<std::thread> callers;
  for (uint64_t t = 0; t < threads; ++t)
    callers.emplace_back([&, t] { import_and_check_at_random(static_cast<int>(t), deadline); });
  move_the_library_now_and_then(deadline);
  for (auto& caller : callers) caller.join();
  reopen_and_check_each_library();
  for (const fs::path& place : places_left_) {
    if (fs::exists(place)) faults_.add("made at a place the folder left: " + place.string());
  }
  {
    std::lock_guard lock(app_.state.library.mutex);
    ASSERT_TRUE(app_.state.library.value);
    EXPECT_EQ(app_.state.library.value->root(), root_);
    check_the_library(*app_.state.library.value);
  }

  const std::vector<std::string> faults = faults_.all();
  std::cout << "moving trial: " << threads << " threads, " << seconds << " s, " << places_left_.size() << " moves, "
            << calls_ << " calls, " << items_in_libraries_ << " items at the end, " << faults.size() << " faults\n";
  EXPECT_GT(places_left_.size(), 0u);
  for (size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
}

}  // namespace
}  // namespace vespolin::commands

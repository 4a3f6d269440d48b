// A standing trial of the item commands against crashes: a child process
// (item_command_loop) renames, trashes, restores and deletes the items of a
// library, makes notes and saves texts through the router, and is killed with
// SIGKILL: at random moments, and at chosen points between a command's file step
// and its row step, where a kill at random moments lands only now and then.
// After each kill, the library opened and checked as the desktop program does
// must be whole: every row's file found by the lookup, under the row's name and
// with the row's size and hash, a text item's excerpt and full-text row made
// from its file's text; no item missing; nothing in files/ and trash/ that no row
// names, so no folder without an item either.
//
// VESPOLIN_KILL_TRIALS sets the number of random trials (20 by default; 500 by
// hand), VESPOLIN_KILL_SEED the seed of the moments and of the child's calls (a
// fixed one by default).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "media/hashing.h"
#include "services/item_folder.h"
#include "services/note_service/text_rules.h"
#include "support/child_process.h"
#include "support/fuzz_budget.h"
#include "support/item_files.h"
#include "support/must.h"
#include "support/router_harness.h"
#include "ulid/ulid.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 240;
// Calls of a child that is not killed: the span the kills fall in.
constexpr int kCalls = 200;

// A library of kItems texts, notes and other files, every sixth one in the trash.
void make_library(const fs::path& root) {
  library::Library library = test_support::must(library::Library::create(root));
  const model::ItemKind kinds[] = {model::ItemKind::Document, model::ItemKind::Note, model::ItemKind::Other};
  const char* extensions[] = {".txt", ".md", ".bin"};
  for (int i = 0; i < kItems; ++i) {
    const std::string name = "item " + std::to_string(i);
    test_support::put_item(library,
                           {ulid::generate(), name + extensions[i % 3], kinds[i % 3], "words of " + name, i % 6 == 0});
  }
}

// A text item's excerpt and full-text row hold its file's text.
void expect_text_recorded(library::Library& library, const std::string& id, const fs::path& file) {
  const model::Item item = test_support::stored_item(library, id);
  if (item.kind != model::ItemKind::Note && !services::note_service::is_editable_extension(item.ext)) return;
  const std::string text = test_support::read_file(file);
  EXPECT_EQ(item.excerpt, services::note_service::make_excerpt(text)) << file;
  // A phrase search needs three characters.
  if (text.size() >= 3) {
    EXPECT_THAT(test_support::search(library, text), testing::Contains(id)) << file;
  }
}

// Opens the library and checks it, as the desktop program does, and expects it
// whole; returns the number of items.
size_t expect_whole_library(const fs::path& root) {
  test_support::TestApp app;
  EXPECT_TRUE(test_support::is_ok(
      test_support::call(*app.router, "library_open", json::write(json::Value{{"path", root.string()}}))));
  platform::CommandReply checked = test_support::call(*app.router, "library_check");
  EXPECT_TRUE(test_support::is_ok(checked));
  EXPECT_EQ(json::write(checked.value["missing"]), "[]");
  EXPECT_EQ(json::write(checked.value["orphanDirs"]), "[]");

  std::lock_guard lock(app.state.library.mutex);
  if (!app.state.library.value) return 0;
  const std::vector<test_support::StoredFile> items = test_support::stored_files(*app.state.library.value);
  std::set<std::string> ids;
  for (const test_support::StoredFile& item : items) {
    ids.insert(item.id);
    auto file = services::item_folder::find_file(root, {item.id, item.trashed, item.file_name, "", item.size});
    // The page builds the file's address from the row's name.
    EXPECT_TRUE(file && file->filename() == item.file_name) << item.id << " " << item.file_name;
    if (!file) continue;
    std::error_code error;
    EXPECT_EQ(fs::file_size(*file, error), static_cast<uintmax_t>(item.size)) << *file;
    auto hash = media::hashing::blake3_file_hex(*file);
    EXPECT_TRUE(hash && *hash == item.content_hash) << *file;
    expect_text_recorded(*app.state.library.value, item.id, *file);
  }
  for (const char* area : {"files", "trash"}) {
    for (const auto& entry : fs::directory_iterator(root / area)) {
      EXPECT_TRUE(entry.is_directory() && ids.contains(entry.path().filename().string()))
          << "no item names " << entry.path();
    }
  }
  return items.size();
}

test_support::ProgramRun run_calls(const fs::path& root, uint64_t seed,
                                   const std::vector<std::string>& kill_point = {}) {
  std::vector<std::string> arguments{root.string(), std::to_string(seed), std::to_string(kCalls)};
  arguments.insert(arguments.end(), kill_point.begin(), kill_point.end());
  return test_support::run_program(VESPOLIN_ITEM_COMMAND_LOOP, arguments);
}

TEST(ItemCommandsKillTrial, EveryKillLeavesEveryItemWholeAfterTheNextOpenAndCheck) {
  test_support::TempDir dir;
  const fs::path pristine = dir / "pristine.vespolin";
  make_library(pristine);
  ASSERT_FALSE(testing::Test::HasFailure());

  // A run to its end gives the span in which the kills fall.
  const fs::path reference = dir / "reference.vespolin";
  fs::copy(pristine, reference, fs::copy_options::recursive);
  const auto started = Clock::now();
  test_support::ProgramRun full = run_calls(reference, 1);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  ASSERT_EQ(full.exit_status, 0) << full.err;
  EXPECT_GT(expect_whole_library(reference), size_t{kItems / 2});

  const uint64_t trials = test_support::env_number("VESPOLIN_KILL_TRIALS", 20);
  std::mt19937_64 random(test_support::env_number("VESPOLIN_KILL_SEED", 24));
  std::uniform_int_distribution<int64_t> moment(0, span.count());
  uint64_t killed_in_flight = 0;
  for (uint64_t trial = 0; trial < trials && !testing::Test::HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path target = dir / ("trial" + std::to_string(trial) + ".vespolin");
    fs::copy(pristine, target, fs::copy_options::recursive);
    {
      test_support::ChildProcess child(VESPOLIN_ITEM_COMMAND_LOOP,
                                       {target.string(), std::to_string(random()), std::to_string(kCalls)});
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      ::kill(child.pid(), SIGKILL);
      test_support::ProgramRun run = child.wait();
      if (run.signal == SIGKILL) killed_in_flight += 1;
      EXPECT_TRUE(run.signal == SIGKILL || run.exit_status == 0) << run.err;
    }
    expect_whole_library(target);
    fs::remove_all(target);
  }
  std::cout << "kill trials: " << trials << ", killed while running: " << killed_in_flight << '\n';
}

TEST(ItemCommandsKillTrial, AKillBetweenTheFileStepAndTheRowStepLeavesEveryItemWholeAfterTheNextOpenAndCheck) {
  test_support::TempDir dir;
  const fs::path pristine = dir / "pristine.vespolin";
  make_library(pristine);
  ASSERT_FALSE(testing::Test::HasFailure());

  // The child's kill point: right after the nth success of a file operation
  // within calls of a command (see kill_point.h).
  const std::vector<std::vector<std::string>> points = {
      // The file has its new name, the row the old one.
      {"item_rename", "renameat2", "1"},
      // The first file is gone; every row and the other files stay.
      {"items_delete_permanently", "remove", "1"},
      // The second of two saves of one length: the file has the new text, the row
      // the first one's, most likely of the same second.
      {"note_write", "rename", "2"},
      // The new note's folder is made.
      {"note_create", "mkdir", "1"},
      // The note is in its item folder, its row not committed.
      {"note_create", "rename", "1"},
  };
  for (const std::vector<std::string>& point : points) {
    const std::string name = point[0] + " " + point[1] + " " + point[2];
    SCOPED_TRACE(name);
    const fs::path target = dir / (point[0] + point[1] + ".vespolin");
    fs::copy(pristine, target, fs::copy_options::recursive);
    test_support::ProgramRun run = run_calls(target, 7, point);
    EXPECT_EQ(run.signal, std::optional<int>(SIGKILL)) << "the child did not reach " << name << ": " << run.err;
    expect_whole_library(target);
    fs::remove_all(target);
  }
}

}  // namespace
}  // namespace vespolin::commands

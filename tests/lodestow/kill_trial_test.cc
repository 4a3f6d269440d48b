// A standing trial of the importer against crashes: the built program, copying
// an Eagle library of real images, is killed with SIGKILL at random moments.
// After each kill the target must open sound, hold only whole items and nothing
// in files/ that no item names, and a second run must complete it with exactly
// the expected items.
//
// VESPOLIN_KILL_TRIALS sets the number of trials (20 by default; 500 by hand),
// VESPOLIN_KILL_SEED the seed of the moments (a fixed one by default).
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

#include "commands/png_encoder.h"
#include "library/library.h"
#include "media/hashing.h"
#include "services/import_service/import.h"
#include "support/child_process.h"
#include "support/eagle_library.h"
#include "support/fuzz_budget.h"
#include "support/item_files.h"
#include "support/library_fixture.h"
#include "support/router_harness.h"

namespace vespolin::lodestow {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Enough folders for more than one group of the importer, so that kills fall in
// and between the shared transactions of several groups.
constexpr int kDistinctImages = 220;
constexpr int kFolders = kDistinctImages + kDistinctImages / 5 + 1;  // see write_eagle_library
static_assert(size_t{kFolders} > services::import_service::kFilesPerTransaction);
constexpr uint32_t kSide = 48;

std::string png_of_shade(int shade) {
  std::vector<uint8_t> pixels(size_t{kSide} * kSide * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : shade * 5 + i % 7);
  auto png = commands::encode_png({kSide, kSide}, pixels);
  EXPECT_TRUE(png) << png.error();
  return png ? std::string(png->begin(), png->end()) : std::string();
}

// kDistinctImages images with tags, then every fifth one again under another
// name (merged into the first) and one deleted item: kDistinctImages items.
void write_eagle_library(const fs::path& eagle) {
  for (int i = 0; i < kDistinctImages; ++i) {
    const std::string name = "photo" + std::to_string(i);
    const std::string metadata =
        R"({"name":")" + name + R"(","ext":"png","tags":["trial","t)" + std::to_string(i % 5) + R"("]})";
    test_support::write_eagle_item(eagle, name + ".info", metadata, {{name + ".png", png_of_shade(i)}});
    if (i % 5 == 0) {
      test_support::write_eagle_item(eagle, "again" + std::to_string(i) + ".info", R"({"name":"again","ext":"png"})",
                                     {{"again.png", png_of_shade(i)}});
    }
  }
  test_support::write_eagle_item(eagle, "deleted.info", R"({"isDeleted":true})", {{"gone.png", png_of_shade(99)}});
}

// Opens the target as the desktop program does (which removes what an
// interrupted import left behind) and checks it; returns the number of items.
// The refresh that opening starts is held back: it would take over a file that
// differs from its row instead of showing it.
size_t expect_sound_library(const fs::path& root) {
  test_support::ManualPool held_back;
  test_support::TestApp app(&held_back);
  EXPECT_TRUE(test_support::is_ok(
      test_support::call(*app.router, "library_open", json::write(json::Value{{"path", root.string()}}))));
  std::optional<library::Library>& library = app.state.library.value;
  if (!library) return 0;
  auto checked = library->db().with([](repository::Connection& connection) {
    return connection.query_first<std::string>("PRAGMA integrity_check", {},
                                               [](const repository::Row& row) { return row.text(0); });
  });
  EXPECT_TRUE(checked && *checked && **checked == "ok");
  const std::vector<test_support::StoredFile> items = test_support::stored_files(*library);
  for (const test_support::StoredFile& item : items) {
    const fs::path file = root / "files" / item.id / item.file_name;
    std::error_code error;
    EXPECT_EQ(fs::file_size(file, error), static_cast<uintmax_t>(item.size)) << file;
    auto hash = media::hashing::blake3_file_hex(file);
    EXPECT_TRUE(hash && *hash == item.content_hash) << file;
  }
  std::set<std::string> ids;
  for (const test_support::StoredFile& item : items) ids.insert(item.id);
  for (const auto& entry : fs::directory_iterator(root / "files")) {
    EXPECT_TRUE(ids.contains(entry.path().filename().string())) << "no item names " << entry.path();
  }
  return items.size();
}

test_support::ProgramRun migrate(const fs::path& eagle, const fs::path& target) {
  return test_support::run_program(VESPOLIN_LODESTOW, {eagle.string(), target.string()});
}

TEST(LodestowKillTrial, EveryKillLeavesASoundLibraryThatASecondRunCompletes) {
  test_support::TempDir dir;
  const fs::path eagle = dir / "Eagle.library";
  write_eagle_library(eagle);

  // A full run gives the span in which the kills fall.
  test_support::make_library_folder(dir / "reference.vespolin");
  const auto started = Clock::now();
  ASSERT_EQ(migrate(eagle, dir / "reference.vespolin").exit_status, 0);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  ASSERT_EQ(expect_sound_library(dir / "reference.vespolin"), size_t{kDistinctImages});

  const uint64_t trials = test_support::env_number("VESPOLIN_KILL_TRIALS", 20);
  std::mt19937_64 random(test_support::env_number("VESPOLIN_KILL_SEED", 24));
  std::uniform_int_distribution<int64_t> moment(0, span.count());
  uint64_t killed_in_flight = 0;
  for (uint64_t trial = 0; trial < trials && !HasFailure(); ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const fs::path target = dir / ("trial" + std::to_string(trial) + ".vespolin");
    test_support::make_library_folder(target);
    {
      test_support::ChildProcess child(VESPOLIN_LODESTOW, {eagle.string(), target.string()});
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      ::kill(child.pid(), SIGKILL);
      if (child.wait().signal == SIGKILL) killed_in_flight += 1;
    }
    expect_sound_library(target);
    test_support::ProgramRun rerun = migrate(eagle, target);
    EXPECT_EQ(rerun.exit_status, 0) << rerun.err;
    EXPECT_EQ(expect_sound_library(target), size_t{kDistinctImages});
    fs::remove_all(target);
  }
  std::cout << "kill trials: " << trials << ", killed while running: " << killed_in_flight << '\n';
}

}  // namespace
}  // namespace vespolin::lodestow

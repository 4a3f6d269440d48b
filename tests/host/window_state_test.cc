/*
 * Saves window geometries under a name in one JSON file and loads them back. Each test starts
 * without that file, and anything unreadable has to load as no geometry.
 */
#include "host/window_state.h"

#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>

namespace vespolin::host {
namespace {

namespace fs = std::filesystem;

class WindowStateTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("vespolin-window-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    // The folder "config" is not created here, so the first save has to create it.
    file_ = folder_ / "config" / std::string(kWindowStateFileName);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(std::string_view text) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << text;
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(WindowStateTest, RoundTripsAndKeepsOtherWindows) {
  const WindowGeometry main{-40, 25, 1300, 900, true, false};
  ASSERT_TRUE(save_window_geometry(file_, "main", main));
  ASSERT_TRUE(save_window_geometry(file_, "other", {1, 2, 300, 400, false, true}));
  EXPECT_EQ(load_window_geometry(file_, "main"), main);
  EXPECT_EQ(load_window_geometry(file_, "other"), (WindowGeometry{1, 2, 300, 400, false, true}));
  EXPECT_FALSE(load_window_geometry(file_, "third"));
  // A finished save must not leave its ".tmp" file next to the real one.
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
}

TEST_F(WindowStateTest, MissingOrDamagedFilesGiveNoGeometry) {
  EXPECT_FALSE(load_window_geometry(file_, "main"));
  // One bad field is enough to refuse the whole entry. 1e3 is refused although it equals 1000,
  // because it is not written as an integer, and 99999999999 exceeds the 32-bit maximum of
  // 2147483647.
  const std::string_view damaged[] = {
      "",
      "{not json",
      "[1, 2]",
      R"({"main": {"x": 1, "y": 2, "width": 0, "height": 10}})",
      R"({"main": {"x": 1, "y": 2, "width": "800", "height": 600}})",
      R"({"main": {"x": 1, "y": 2, "width": 800}})",
      R"({"main": {"x": 1e3, "y": 2, "width": 800, "height": 600}})",
      R"({"main": {"x": 99999999999, "y": 2, "width": 800, "height": 600}})",
  };
  for (const auto text : damaged) {
    write(text);
    EXPECT_FALSE(load_window_geometry(file_, "main")) << text;
  }
}

TEST_F(WindowStateTest, SavingOverADamagedFileStartsAfresh) {
  write("{not json");
  // If a save failed on unreadable content, a damaged file would block all later saves.
  ASSERT_TRUE(save_window_geometry(file_, "main", {0, 0, 1200, 800, false, false}));
  EXPECT_EQ(load_window_geometry(file_, "main"), (WindowGeometry{0, 0, 1200, 800, false, false}));
}

}  // namespace
}  // namespace vespolin::host

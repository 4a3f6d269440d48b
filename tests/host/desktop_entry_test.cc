/*
 * Launches a real program through DesktopLauncher, by way of a desktop entry or directly, and
 * reads back the arguments it received. The fixture writes a shell script as the program, entry()
 * writes desktop files that can name it, and recorded_arguments() waits for the script's record.
 * That wait ends as soon as a record exists, so a second launch in the same test would need the
 * first record removed.
 */
#include "host/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace vespolin::host {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// An installed application as the desktop knows it: a desktop entry whose program
// writes its arguments, one per line, to a record file.
class DesktopEntryTest : public testing::Test {
 protected:
  DesktopEntryTest() {
    // The script fills a ".part" file and renames it when done. The record therefore appears only
    // once complete, and the polling below cannot read half of it.
    write_file(program_, "#!/bin/sh\nfor arg in \"$@\"; do printf '%s\\n' \"$arg\"; done > \"" + record_.string() +
                             ".part\"\nmv \"" + record_.string() + ".part\" \"" + record_.string() + "\"\n");
    ::chmod(program_.c_str(), 0755);
  }

  std::filesystem::path entry(std::string_view name, std::string_view keys) {
    std::filesystem::path path = dir_ / name;
    write_file(path, "[Desktop Entry]\nType=Application\n" + std::string(keys));
    return path;
  }

  // The program runs on its own, so its record may come a moment later.
  std::string recorded_arguments() {
    // Waits up to 500 times 10 ms, about five seconds. After that the result is an empty string,
    // so the comparison fails instead of the test hanging.
    for (int i = 0; i < 500 && !std::filesystem::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(record_) ? read_file(record_) : std::string();
  }

  // Must stay the first member, because the initializers of the two paths below use it.
  TempDir dir_;
  std::filesystem::path program_ = dir_ / "record-args";
  std::filesystem::path record_ = dir_ / "arguments";
};

TEST_F(DesktopEntryTest, EntryIsLaunchedWithItsExecLineAndTheFile) {
  auto viewer = entry("viewer.desktop", "Name=Viewer\nExec=" + program_.string() + " --view %f\n");
  // The space and the apostrophe show that the name arrives as one argument; if it were split, the
  // record would have more lines.
  const std::filesystem::path file = "/lib/files/01h/a file's name.txt";
  ASSERT_TRUE(DesktopLauncher().open_with(viewer, file));
  EXPECT_EQ(recorded_arguments(), "--view\n" + file.string() + "\n");
}

TEST_F(DesktopEntryTest, ProgramsThatAreNoEntryRunDirectly) {
  ASSERT_TRUE(DesktopLauncher().open_with(program_, "/lib/files/01h/a.txt"));
  EXPECT_EQ(recorded_arguments(), "/lib/files/01h/a.txt\n");
}

TEST_F(DesktopEntryTest, UnreadableEntriesFailWithTheirPath) {
  const std::filesystem::path garbage = dir_ / "garbage.desktop";
  write_file(garbage, "not an entry\n");
  // A file without the entry header and a file that does not exist give the same error, led by the
  // path.
  for (const auto& path : {garbage, dir_ / "missing.desktop"}) {
    auto launched = DesktopLauncher().open_with(path, "/lib/files/01h/a.txt");
    ASSERT_FALSE(launched) << path;
    EXPECT_EQ(launched.error().detail(), path.string() + ": デスクトップエントリとして読み取れません");
    EXPECT_EQ(desktop_entry_name(path), std::nullopt) << path;
  }
}

TEST_F(DesktopEntryTest, EntryWithoutProgramFailsWithTheReason) {
  auto nothing = entry("nothing.desktop", "Name=Nothing\n");
  auto launched = DesktopLauncher().open_with(nothing, "/lib/files/01h/a.txt");
  ASSERT_FALSE(launched);
  // Only the path prefix is compared, which leaves the wording of the reason open.
  EXPECT_TRUE(launched.error().detail().starts_with(nothing.string() + ": ")) << launched.error().detail();
}

TEST_F(DesktopEntryTest, NameIsTheEntrysName) {
  auto viewer = entry("org.example.Viewer.desktop", "Name=Image Viewer\nExec=" + program_.string() + " %f\n");
  EXPECT_EQ(desktop_entry_name(viewer), "Image Viewer");
}

}  // namespace
}  // namespace vespolin::host

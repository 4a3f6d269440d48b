#include "platform/linux_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/temp_dir.h"

namespace vespolin::platform {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Small stand-ins for the opener, gdbus and a chosen application: each writes
// its arguments, one per line, to a file named after it and ends with its code.
class LinuxLauncherTest : public testing::Test {
 protected:
  std::string program(const std::string& name, int exit_code) {
    std::filesystem::path path = dir_ / name;
    write_file(path, "#!/bin/sh\nfor arg in \"$@\"; do printf '%s\\n' \"$arg\"; done > \"" + (dir_ / name).string() +
                         ".args\"\nexit " + std::to_string(exit_code) + "\n");
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  // Empty while the program has not run.
  std::string arguments_of(const std::string& name) {
    std::filesystem::path record = dir_ / (name + ".args");
    return std::filesystem::exists(record) ? read_file(record) : std::string();
  }
  // A chosen application is not waited for, so its record may come a moment later.
  std::string arguments_when_written(const std::string& name) {
    for (int i = 0; i < 500 && arguments_of(name).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return arguments_of(name);
  }
  LinuxLauncher launcher(int opener_exit, int show_items_exit) {
    return LinuxLauncher(
        {{program("opener", opener_exit)}, {program("gdbus", show_items_exit), "call"}, std::chrono::seconds(30)});
  }

  TempDir dir_;
};

TEST_F(LinuxLauncherTest, OpenerGetsThePathAsOneArgument) {
  std::filesystem::path file = "/lib/files/01h/-a file's \"name\".txt";
  ASSERT_TRUE(launcher(0, 0).open_default(file));
  EXPECT_EQ(arguments_when_written("opener"), file.string() + "\n");
}

// The opener is left to run on its own: how it ends is not the command's answer,
// only whether it could start.
TEST_F(LinuxLauncherTest, OpenerIsNotWaitedFor) {
  EXPECT_TRUE(launcher(4, 0).open_default("/x"));
  EXPECT_EQ(arguments_when_written("opener"), "/x\n");

  LinuxLauncher missing({{(dir_ / "no-such-opener").string()}, {}, std::chrono::seconds(30)});
  auto not_started = missing.open_default("/x");
  ASSERT_FALSE(not_started);
  EXPECT_EQ(not_started.error().detail(), (dir_ / "no-such-opener").string() + ": No such file or directory");
}

TEST_F(LinuxLauncherTest, ChosenApplicationStartsWithThePath) {
  std::string app = program("editor", 1);  // its exit code is never looked at
  ASSERT_TRUE(launcher(0, 0).open_with(app, "/lib/files/01h/a b.txt"));
  EXPECT_EQ(arguments_when_written("editor"), "/lib/files/01h/a b.txt\n");

  auto missing = launcher(0, 0).open_with(dir_ / "no-such-app", "/x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().detail(), (dir_ / "no-such-app").string() + ": No such file or directory");
}

TEST_F(LinuxLauncherTest, RevealAsksTheFileManagerForTheFile) {
  ASSERT_TRUE(launcher(0, 0).reveal("/lib/files/01h/a b%.txt"));
  EXPECT_EQ(arguments_of("gdbus"), "call\n['file:///lib/files/01h/a%20b%25.txt']\n''\n");
  EXPECT_EQ(arguments_of("opener"), "") << "the folder is opened only when the file manager cannot show the file";
}

TEST_F(LinuxLauncherTest, RevealFallsBackToTheFolder) {
  ASSERT_TRUE(launcher(0, 1).reveal("/lib/files/01h/a.txt"));
  EXPECT_EQ(arguments_of("opener"), "/lib/files/01h\n");

  auto failed = launcher(3, 1).reveal("/lib/files/01h/a.txt");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().detail(), (dir_ / "opener").string() + " が終了コード 3 で終了しました");
}

TEST(FileUri, EncodesEverythingButPlainPathCharacters) {
  EXPECT_EQ(file_uri("/a/B-9._~/日本 'x'\"\\"), "file:///a/B-9._~/%E6%97%A5%E6%9C%AC%20%27x%27%22%5C");
}

}  // namespace
}  // namespace vespolin::platform

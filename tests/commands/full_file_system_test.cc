// A real file system filled to the last byte under a library: every call is
// answered, with an error while the disk has no room, never with a crash.
// Written pages of a memory-mapped file that the full disk cannot back would
// kill the process (SIGBUS); the database keeps no such file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "support/router_harness.h"
#include "support/small_file_system.h"

namespace vespolin::commands {
namespace {

namespace fs = std::filesystem;
using test_support::SmallFileSystem;

// Calls `name` with `args`, one block of room more each time, until it succeeds;
// 0 then, else the reason it stopped (printed).
int call_until_room(test_support::TestApp& app, SmallFileSystem& disk, std::string_view name, const json::Value& args) {
  for (int calls = 1;; ++calls) {
    platform::CommandReply reply = test_support::call(*app.router, name, json::write(args));
    if (reply.kind == platform::CommandReply::Kind::Ok) return 0;
    if (reply.kind != platform::CommandReply::Kind::Error) {
      std::cerr << name << " was refused: " << reply.text << '\n';
      return 1;
    }
    if (!disk.free_block()) {
      std::cerr << name << " failed " << calls << " times until the disk was empty: " << json::write(reply.value)
                << '\n';
      return 2;
    }
  }
}

// Opens the library on the full disk, then writes to it on the full disk.
int open_and_write_without_room(SmallFileSystem& disk, const fs::path& root) {
  test_support::TestApp app;
  const json::Value path = {{"path", root.string()}};
  if (!test_support::is_ok(test_support::call(*app.router, "library_create", json::write(path)))) return 3;
  test_support::call(*app.router, "library_close");
  disk.fill();
  if (int failed = call_until_room(app, disk, "library_open", path)) return failed;
  disk.fill();
  if (int failed = call_until_room(app, disk, "tag_create", {{"name", "full"}})) return failed;
  disk.fill();
  return call_until_room(app, disk, "note_create", {{"title", "full"}});
}

TEST(FullFileSystem, EveryCallIsAnsweredUntilTheDiskHasRoomAgain) {
  auto disk = SmallFileSystem::mount(16 * 1024);
  if (!disk) GTEST_SKIP() << "no file system of the test's own to fill: " << disk.error();
  const fs::path root = (*disk)->root() / "full.vespolin";
  EXPECT_EXIT(std::_Exit(open_and_write_without_room(**disk, root)), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vespolin::commands

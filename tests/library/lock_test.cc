#include "library/lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "library/library.h"
#include "support/library_fixture.h"
#include "support/temp_dir.h"

namespace vespolin::library::lock {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// A child process that lives until the test ends it.
class LiveProcess {
 public:
  LiveProcess() : pid_(::fork()) {
    if (pid_ == 0) {
      ::pause();
      ::_exit(0);
    }
  }
  ~LiveProcess() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// The id of a process that has ended.
pid_t ended_process_id() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

std::string own_pid() { return std::to_string(::getpid()); }

TEST(LockParse, ReadsTrimmedUnsignedDecimalOnly) {
  struct Case {
    const char* text;
    std::optional<uint32_t> pid;
  };
  const Case cases[] = {
      {"4242", 4242u},
      {" 4242\n", 4242u},
      {"+4242", 4242u},
      {"4294967295", 4294967295u},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-5", std::nullopt},
      {"12ab", std::nullopt},
      {"1 2", std::nullopt},
      {"4294967296", std::nullopt},
      {"\xE3\x80\x80"
       "7",
       7u},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pid(c.text), c.pid) << c.text;
}

TEST(LockAcquire, WritesOwnIdAndDeletesOnRelease) {
  TempDir dir;
  {
    auto lock = LockFile::acquire(dir.path());
    ASSERT_TRUE(lock) << lock.error().display();
    EXPECT_EQ(read_file(dir / ".lock"), own_pid());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / ".lock"));
}

TEST(LockAcquire, LiveProcessHoldsTheLibrary) {
  TempDir dir;
  LiveProcess other;
  for (std::string content :
       {std::to_string(other.pid()), " " + std::to_string(other.pid()) + "\n", "+" + std::to_string(other.pid())}) {
    write_file(dir / ".lock", content);
    auto lock = LockFile::acquire(dir.path());
    ASSERT_FALSE(lock) << content;
    EXPECT_EQ(lock.error().display(), "このライブラリは別のプロセス (PID " + std::to_string(other.pid()) +
                                          ") が開いています。クラウド同期越しの同時アクセスはサポートされません");
    EXPECT_EQ(read_file(dir / ".lock"), content) << "a held lock must stay untouched";
  }
}

TEST(LockAcquire, StaleOrMalformedLocksAreReplaced) {
  const std::string cases[] = {std::to_string(ended_process_id()),
                               "",
                               "-12",
                               "abc",
                               "1 2",
                               "4294967296",
                               "0",
                               "2147483648",
                               "4294967295",
                               own_pid()};
  for (const auto& content : cases) {
    TempDir dir;
    write_file(dir / ".lock", content);
    auto lock = LockFile::acquire(dir.path());
    ASSERT_TRUE(lock) << "'" << content << "': " << lock.error().display();
    EXPECT_EQ(read_file(dir / ".lock"), own_pid()) << content;
  }
}

TEST(LockAcquire, SecondHoldInTheSameProcessKeepsTheFileUntilTheLast) {
  TempDir dir;
  auto first = LockFile::acquire(dir.path());
  ASSERT_TRUE(first);
  {
    auto second = LockFile::acquire(dir.path());
    ASSERT_TRUE(second);
  }
  EXPECT_EQ(read_file(dir / ".lock"), own_pid()) << "the first hold is still live";
  first->release();
  EXPECT_FALSE(std::filesystem::exists(dir / ".lock"));
}

// The program does not open a library twice (opening the open one keeps it); a
// second open fails on the database, which the first holds to itself, and
// leaves the first its lock file.
TEST(LockAcquire, ASecondOpenOfAnOpenLibraryFailsAndKeepsItsLock) {
  test_support::OpenLibrary open;
  {
    auto again = Library::open(open.root());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().display(), "データベースエラー: database is locked");
  }
  EXPECT_EQ(read_file(open.root() / ".lock"), own_pid());
}

// A hold belongs to the folder: after the folder was renamed, taking its lock
// under the new name shares the hold, and letting go removes the lock from the
// folder where it now is, never from a new folder that took its old name.
TEST(LockAcquire, AHoldFollowsItsFolderWhenTheFolderIsRenamed) {
  TempDir dir;
  std::filesystem::create_directory(dir / "old");
  auto first = LockFile::acquire(dir / "old");
  ASSERT_TRUE(first);
  std::filesystem::rename(dir / "old", dir / "new");
  {
    auto second = LockFile::acquire(dir / "new");
    ASSERT_TRUE(second) << second.error().display();
  }
  EXPECT_EQ(read_file(dir / "new" / ".lock"), own_pid()) << "the first hold is still live";

  LiveProcess other;
  write_file(dir / "old" / ".lock", std::to_string(other.pid()));
  first->release();
  EXPECT_FALSE(std::filesystem::exists(dir / "new" / ".lock"));
  EXPECT_EQ(read_file(dir / "old" / ".lock"), std::to_string(other.pid())) << "another folder's lock";
}

TEST(LockAcquire, OtherProcessCannotTakeAHeldLock) {
  TempDir dir;
  auto lock = LockFile::acquire(dir.path());
  ASSERT_TRUE(lock);
  pid_t child = ::fork();
  if (child == 0) {
    // A separate process: its table of holds is empty, so only the file decides.
    auto theirs = LockFile::acquire(dir.path());
    ::_exit(theirs ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child took a lock held by its parent";
}

}  // namespace
}  // namespace vespolin::library::lock

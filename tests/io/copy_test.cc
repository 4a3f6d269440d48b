/*
 * Exercises copying to a new file and dating a file by its path, against the real file system. A
 * copy must be complete, must leave its source untouched and must not take an existing name;
 * failures come back as Io errors.
 */
#include "io/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace vespolin::io {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// Serves as both user and group id when the test runs as root.
constexpr uid_t kNobody = 65534;

int64_t mtime_of(const fs::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
  // The time is set in whole seconds, so a leftover fraction would mean that the old nanoseconds
  // survived.
  EXPECT_EQ(status.st_mtim.tv_nsec, 0) << file;
  return status.st_mtim.tv_sec;
}

TEST(FileCopy, CopiesTheContentAndLeavesTheSourceAlone) {
  TempDir dir;
  std::string content;
  // The pattern repeats every 251 bytes, which never lines up with power-of-two block sizes, so a
  // lost, repeated or swapped block shows up in the comparison.
  for (int i = 0; i < 3'000'000; ++i) content.push_back(static_cast<char>(i * 7 % 251));
  write_file(dir / "source.bin", content);
  ASSERT_EQ(::chmod((dir / "source.bin").c_str(), 0400), 0);
  // An old date is set before the copy so that a copy which touched the source's modification time
  // would be noticed below.
  ASSERT_TRUE(set_file_mtime(dir / "source.bin", 1'400'000'000));

  auto copied = Files::system().copy_to_new_file(dir / "source.bin", dir / "copy.bin");
  ASSERT_TRUE(copied) << copied.error().display();
  EXPECT_EQ(read_file(dir / "copy.bin"), content);
  EXPECT_EQ(read_file(dir / "source.bin"), content);
  EXPECT_EQ(mtime_of(dir / "source.bin"), 1'400'000'000);
  struct stat status {};
  ASSERT_EQ(::stat((dir / "copy.bin").c_str(), &status), 0);
  EXPECT_NE(status.st_mode & S_IWUSR, 0u) << "the copy does not inherit the source's read-only bits";
}

TEST(FileCopy, RefusesWithoutLeavingATarget) {
  TempDir dir;
  write_file(dir / "source.txt", "new");
  write_file(dir / "existing.txt", "old");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

  auto over_existing = Files::system().copy_to_new_file(dir / "source.txt", dir / "existing.txt");
  ASSERT_FALSE(over_existing);
  EXPECT_EQ(over_existing.error().kind(), ErrorKind::Io);
  EXPECT_EQ(read_file(dir / "existing.txt"), "old");

  // A FIFO without a writer: opening it must neither wait nor copy anything.
  auto from_fifo = Files::system().copy_to_new_file(dir / "fifo", dir / "from_fifo");
  ASSERT_FALSE(from_fifo);
  EXPECT_EQ(from_fifo.error().kind(), ErrorKind::Io);
  EXPECT_FALSE(fs::exists(dir / "from_fifo"));

  auto from_missing = Files::system().copy_to_new_file(dir / "missing", dir / "from_missing");
  ASSERT_FALSE(from_missing);
  EXPECT_EQ(from_missing.error().kind(), ErrorKind::Io);
  EXPECT_FALSE(fs::exists(dir / "from_missing"));
}

TEST(FileCopy, DatesAReadOnlyFileOfItsOwn) {
  // Write access would be refused here; ownership is all that dating by path
  // needs. Root may write anywhere, so the check runs as an ordinary user.
  TempDir dir;
  // When root runs the test, the child below gives up root and must still be able to create a file
  // in this folder.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const fs::path file = dir / "read-only.txt";
  // The block runs in a child process, so the change of user does not reach the other tests. The
  // group has to change first, as the process may no longer do so once it has given up root. The
  // exit code tells the failed step: 2 for the user, 3 for chmod, 4 for dating, 5 for the date
  // read back.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) std::_Exit(2);
        write_file(file, "x");
        if (::chmod(file.c_str(), 0444) != 0) std::_Exit(3);
        if (!set_file_mtime(file, 1'300'000'000)) std::_Exit(4);
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0 || status.st_mtime != 1'300'000'000) std::_Exit(5);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(FileCopy, DatingAMissingFileFails) {
  TempDir dir;
  // Zero is a valid time, the epoch, so only the missing file can cause the failure.
  auto dated = set_file_mtime(dir / "missing", 0);
  ASSERT_FALSE(dated);
  EXPECT_EQ(dated.error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace vespolin::io

/*
 * Checks what the two readers accept: read_file returns any bytes of a regular file up to an
 * optional limit, and read_text_file also demands valid UTF-8.
 */
#include "io/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace vespolin::io {
namespace {

TEST(ReadFile, ReadsBytesAndRefusesFoldersMissingAndOversizedFiles) {
  test_support::TempDir dir;
  test_support::write_file(dir / "a.txt", "héllo");
  EXPECT_EQ(*read_text_file(dir / "a.txt"), "héllo");
  EXPECT_EQ(read_file(dir.path()).error().kind(), ErrorKind::Io);
  EXPECT_EQ(read_file(dir / "missing").error().kind(), ErrorKind::Io);
  // The text is 6 bytes long, as "é" takes two in UTF-8, so a limit of 3 must refuse it rather
  // than cut it.
  auto capped = read_file(dir / "a.txt", 3);
  ASSERT_FALSE(capped);
  EXPECT_NE(capped.error().display().find("larger than 3 bytes"), std::string::npos);
  // The byte 0xFF never occurs in UTF-8.
  test_support::write_file(dir / "b.bin", "\xFF\xFE");
  EXPECT_EQ(read_text_file(dir / "b.bin").error().kind(), ErrorKind::Io);
  EXPECT_TRUE(read_file(dir / "b.bin"));
}

// A FIFO without a writer would block the reader, a device can be endless.
TEST(ReadFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  test_support::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero");
  for (const std::filesystem::path& path : {dir / "fifo", dir / "zero"}) {
    // The limit of 1 GiB is generous on purpose of the check: the message has to name the kind of
    // file, not its size.
    auto read = read_file(path, size_t{1} << 30);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().display(), "I/O エラー: " + path.string() + ": not a regular file");
  }
}

}  // namespace
}  // namespace vespolin::io

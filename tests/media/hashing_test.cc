/*
 * Hashes small and large files written to a temporary folder and compares the hex text with fixed
 * digests, then checks that paths which cannot be read as a file come back as Io errors carrying
 * the system's message.
 */
#include "media/hashing.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace vespolin::media::hashing {
namespace {

using vespolin::test_support::TempDir;
using vespolin::test_support::write_file;

TEST(Blake3FileHex, MatchesKnownDigests) {
  TempDir dir;
  // The long input crosses the read buffer's boundary several times and ends mid-chunk.
  std::string pattern(3 * 1024 * 1024 + 17, '\0');
  // 251 is prime, so the pattern never lines up with power-of-two block sizes, and a block that is
  // skipped, repeated or swapped changes the digest.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i % 251);
  struct Case {
    std::string content;
    std::string hex;
  };
  const Case cases[] = {
      {"", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
      {"abc", "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85"},
      {pattern, "26003c63117013de5d02be76e5e32a2f75bfbc075f17180fd5f9f0b4752d2bfe"},
  };
  for (const auto& c : cases) {
    write_file(dir / "input", c.content);
    auto hex = blake3_file_hex(dir / "input");
    ASSERT_TRUE(hex) << hex.error().display();
    EXPECT_EQ(*hex, c.hex) << "input of " << c.content.size() << " bytes";
  }
}

TEST(Blake3FileHex, MissingFileIsAnIoErrorNamingThePath) {
  TempDir dir;
  auto hex = blake3_file_hex(dir / "missing.bin");
  ASSERT_FALSE(hex);
  EXPECT_EQ(hex.error().kind(), ErrorKind::Io);
  // Only part of the message is compared, because the temporary folder in front of the file name
  // is not known beforehand.
  EXPECT_NE(hex.error().display().find("missing.bin: No such file or directory"), std::string::npos)
      << hex.error().display();
}

TEST(Blake3FileHex, FolderIsAnIoError) {
  TempDir dir;
  // On Linux a folder can be opened for reading and only the read itself fails, so read errors
  // must be reported as well as open errors.
  auto hex = blake3_file_hex(dir.path());
  ASSERT_FALSE(hex);
  EXPECT_EQ(hex.error().kind(), ErrorKind::Io);
  EXPECT_NE(hex.error().display().find("Is a directory"), std::string::npos) << hex.error().display();
}

}  // namespace
}  // namespace vespolin::media::hashing

/*
 * Makes source pictures in a fresh folder, runs generate on them and reads the resulting WebP file
 * back. The successful cases check size, orientation, colour and transparency, one of them while
 * another thread renames the source. The failing cases check the kind of error and also what is
 * left on disk: an earlier thumbnail must survive, and no stray file or folder may appear.
 */
#include "thumbnail/generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "support/image_tools.h"
#include "support/temp_dir.h"

namespace vespolin::thumbnail {
namespace {

using test_support::convert;
using test_support::near;
using test_support::read_webp;
using test_support::Rgba;
using test_support::set_exif_orientation;
using test_support::shell_quoted;
using test_support::TempDir;
using test_support::to_string;
using test_support::write_file;

// Pixels are compared with these through a tolerance, since JPEG and lossy WebP both shift colours
// a little.
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kLime{0, 255, 0, 255};

// Binary mode and stream buffer iterators keep every byte, white space included. A file that
// cannot be opened reads as an empty string.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// GoogleTest builds a new fixture for each test, so no files carry over. The thumbs folder is not
// created here: generate has to make it.
class Generate : public testing::Test {
 protected:
  std::filesystem::path thumb() const { return dir_ / "thumbs" / "item.webp"; }
  TempDir dir_;
};

TEST_F(Generate, TurnsThePictureUprightForEachOrientation) {
  // 400 x 200 quadrants: red top left, lime top right, blue and white below.
  const std::filesystem::path base = dir_ / "base.jpg";
  convert(
      "-size 200x100 xc:red -size 200x100 xc:lime +append \\( -size 200x100 xc:blue -size 200x100 xc:white "
      "+append \\) -append -quality 95 " +
      shell_quoted(base));
  enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };
  struct Case {
    int orientation;
    Corner red;
    Corner lime;
  };
  // Where the red and lime quadrants must end up. Orientation 6, for example, needs a quarter turn
  // clockwise, which takes red from top left to top right and lime from top right to bottom right.
  // Two corners are enough to tell all eight cases apart.
  const Case cases[] = {
      {1, kTopLeft, kTopRight},       {2, kTopRight, kTopLeft},   {3, kBottomRight, kBottomLeft},
      {4, kBottomLeft, kBottomRight}, {5, kTopLeft, kBottomLeft}, {6, kTopRight, kBottomRight},
      {7, kBottomRight, kTopRight},   {8, kBottomLeft, kTopLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    const std::filesystem::path source = dir_ / ("photo" + std::to_string(c.orientation) + ".jpg");
    // The tag is written to a copy, so the base picture stays the same for the next round.
    std::filesystem::copy_file(base, source);
    set_exif_orientation(source, c.orientation);
    auto made = generate(source, thumb());
    ASSERT_TRUE(made) << made.error().display();
    auto picture = read_webp(thumb());
    ASSERT_TRUE(picture);
    // Orientations 5 to 8 exchange the sides: 400 x 200 becomes 200 x 400, which scales to 256 x
    // 512 instead of 512 x 256.
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(picture->width, turned ? 256u : 512u);
    EXPECT_EQ(picture->height, turned ? 512u : 256u);
    // Samples the middle of a quadrant, away from the borders where colours blend. In a 512 x 256
    // picture the bottom right sample is at (384, 192).
    auto corner = [&](Corner which) {
      const uint32_t x = which == kTopLeft || which == kBottomLeft ? picture->width / 4 : picture->width * 3 / 4;
      const uint32_t y = which == kTopLeft || which == kTopRight ? picture->height / 4 : picture->height * 3 / 4;
      return picture->at(x, y);
    };
    EXPECT_TRUE(near(corner(c.red), kRed, 40)) << to_string(corner(c.red));
    EXPECT_TRUE(near(corner(c.lime), kLime, 40)) << to_string(corner(c.lime));
  }
}

TEST_F(Generate, FitsTheLongerSideTo512) {
  convert("-size 4000x3000 xc:gray -quality 80 " + shell_quoted(dir_ / "large.jpg"));
  std::filesystem::copy_file(dir_ / "large.jpg", dir_ / "turned.jpg");
  set_exif_orientation(dir_ / "turned.jpg", 6);
  convert("-size 100x50 xc:gray " + shell_quoted(dir_ / "small.png"));
  convert("-size 1x10000 xc:gray " + shell_quoted(dir_ / "thin.png"));
  convert("-size 300x200 xc:gray " + shell_quoted(dir_ / "PHOTO.JPG"));
  struct Case {
    std::string file;
    uint32_t width;
    uint32_t height;
  };
  // The longer side becomes 512 and the other follows: 3000 * 512 / 4000 = 384, and 200 * 512 /
  // 300 = 341.3 gives 341. Small pictures are enlarged. The 1 x 10000 picture would come out 0.05
  // pixels wide, so the shorter side is held at 1. The upper-case name shows that the extension is
  // matched regardless of case.
  const Case cases[] = {
      {"large.jpg", 512, 384}, {"turned.jpg", 384, 512}, {"small.png", 512, 256},
      {"thin.png", 1, 512},    {"PHOTO.JPG", 512, 341},
  };
  for (const auto& c : cases) {
    auto made = generate(dir_ / c.file, thumb());
    ASSERT_TRUE(made) << c.file << ": " << made.error().display();
    auto picture = read_webp(thumb());
    ASSERT_TRUE(picture) << c.file;
    EXPECT_EQ(picture->width, c.width) << c.file;
    EXPECT_EQ(picture->height, c.height) << c.file;
    EXPECT_TRUE(picture->lossy) << c.file;
  }
}

TEST_F(Generate, KeepsTransparencyWithoutDarkEdges) {
  // 100 x 50: the left half opaque red, the right half fully transparent (black underneath).
  const std::filesystem::path source = dir_ / "half.png";
  convert("-size 100x50 xc:none -fill red -draw \"rectangle 0,0 49,49\" PNG32:" + shell_quoted(source));
  ASSERT_TRUE(generate(source, thumb()));
  auto picture = read_webp(thumb());
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 512u);
  // The picture is enlarged 5.12 times, so the border at column 50 lands on column 256. Columns
  // 100 and 400 lie well inside the red and the transparent half.
  EXPECT_TRUE(near(picture->at(100, 128), kRed, 16)) << to_string(picture->at(100, 128));
  EXPECT_LE(picture->at(400, 128)[3], 8) << to_string(picture->at(400, 128));
  // Where red meets transparent, a pixel is half covered: its colour must stay
  // red, not be darkened by the invisible black next to it.
  const Rgba edge = picture->at(256, 128);
  // The alpha bounds make sure that the sample really is a blended pixel. Averaging the colours
  // without weighting them by alpha would pull red down to about 128, below the limit of 200.
  EXPECT_GT(edge[3], 40) << to_string(edge);
  EXPECT_LT(edge[3], 215) << to_string(edge);
  EXPECT_GT(edge[0], 200) << to_string(edge);
}

// The pixels and the orientation come from one open of the file: a turned
// picture that is renamed back and forth while its thumbnails are made is
// always turned upright, whenever it is found at all, never drawn as it lies.
TEST_F(Generate, ThePixelsAndTheOrientationAreThoseOfOneFile) {
  const std::filesystem::path here = dir_ / "turned.jpg";
  const std::filesystem::path there = dir_ / "moved.jpg";
  convert("-size 40x30 xc:gray " + shell_quoted(here));
  set_exif_orientation(here, 6);
  // Atomic because this thread sets it while the mover reads it.
  std::atomic<bool> done = false;
  std::thread mover([&] {
    while (!done) {
      std::filesystem::rename(here, there);
      std::filesystem::rename(there, here);
    }
  });
  int made = 0;
  for (int i = 0; i < 100; ++i) {
    // A failure is accepted here, since the picture may be under its other name at that moment.
    // The count of successes, checked at the end, keeps the test from passing without having seen
    // a single thumbnail.
    if (!generate(here, thumb())) continue;
    made += 1;
    auto picture = read_webp(thumb());
    ASSERT_TRUE(picture);
    // Turned upright, 40 x 30 becomes 30 x 40 and scales to 384 x 512. Pixels used without their
    // orientation would give 512 x 384.
    EXPECT_EQ(std::pair(picture->width, picture->height), std::pair(384u, 512u)) << "thumbnail " << made;
    if (testing::Test::HasFailure()) break;
  }
  // The mover leaves its loop only when this is set, so join would wait forever without it.
  done = true;
  mover.join();
  EXPECT_GT(made, 0) << "the picture was never found";
}

TEST_F(Generate, RefusesWhatItCannotDecodeAndWritesNothing) {
  convert("-size 10x10 xc:red " + shell_quoted(dir_ / "real.png"));
  // A PNG under a JPEG name: the decoder follows the extension, not the content, so the expected
  // message comes from the JPEG decoder and quotes the first two bytes of the PNG signature.
  std::filesystem::copy_file(dir_ / "real.png", dir_ / "photo.jpg");
  for (std::string name : {"drawing.svg", "photo.avif", "photo.heic", "noextension"}) write_file(dir_ / name, "data");
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {"photo.jpg", "サムネイル生成に失敗: JPEG: Not a JPEG file: starts with 0x89 0x50"},
      {"drawing.svg", "サムネイル生成に失敗: no decoder for the file extension \"svg\""},
      {"photo.avif", "サムネイル生成に失敗: no decoder for the file extension \"avif\""},
      {"photo.heic", "サムネイル生成に失敗: no decoder for the file extension \"heic\""},
      {"noextension", "サムネイル生成に失敗: no decoder for a file without extension"},
      {"missing.png", "サムネイル生成に失敗: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto made = generate(dir_ / c.file, thumb());
    ASSERT_FALSE(made) << c.file;
    EXPECT_EQ(made.error().kind(), ErrorKind::Library) << c.file;
    EXPECT_EQ(made.error().display(), c.message) << c.file;
    // Not even the thumbnail folder may exist, so it must not be created before the source has
    // been decoded.
    EXPECT_FALSE(std::filesystem::exists(thumb().parent_path())) << c.file;
  }
}

TEST_F(Generate, FailureKeepsTheEarlierThumbnail) {
  std::filesystem::create_directories(thumb().parent_path());
  write_file(thumb(), "earlier thumbnail");
  // Starts like a PNG signature but breaks off into text, so the failure comes from the content
  // and not from the extension.
  write_file(dir_ / "damaged.png", "\x89PNG damaged");
  ASSERT_FALSE(generate(dir_ / "damaged.png", thumb()));
  EXPECT_EQ(read_bytes(thumb()), "earlier thumbnail");
}

TEST_F(Generate, MakesTheThumbnailFolderAgainAndReplacesTheFile) {
  convert("-size 10x10 xc:red " + shell_quoted(dir_ / "picture.png"));
  const std::filesystem::path nested = dir_ / "library" / "thumbs" / "item.webp";
  std::filesystem::create_directories(dir_ / "library");
  // Round 0 starts without the thumbs folder, round 1 with the folder and a stale file in it. The
  // library folder above exists in both, because generate makes only the last level.
  for (int round = 0; round < 2; ++round) {
    std::filesystem::remove_all(nested.parent_path());
    if (round == 1) {
      std::filesystem::create_directories(nested.parent_path());
      write_file(nested, "stale");
    }
    auto made = generate(dir_ / "picture.png", nested);
    ASSERT_TRUE(made) << made.error().display();
    EXPECT_TRUE(read_webp(nested)) << "round " << round;
    // A single entry means that no temporary file remains beside the thumbnail.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(nested.parent_path()), {}), 1)
        << "only the thumbnail is left in its folder";
  }
}

// A library moved or deleted while its thumbnails were made is not made again
// for the sake of a thumbnail.
TEST_F(Generate, MakesNoFolderAboveTheThumbnailFolder) {
  convert("-size 10x10 xc:red " + shell_quoted(dir_ / "picture.png"));
  // Two levels are missing here, gone.vespolin and thumbs, so creating the last one alone fails.
  // That counts as an Io error, unlike a source that cannot be decoded, which is a Library error.
  auto made = generate(dir_ / "picture.png", dir_ / "gone.vespolin" / "thumbs" / "item.webp");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind(), ErrorKind::Io);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "gone.vespolin"));
}

TEST_F(Generate, WriteFailuresAreIoErrorsAndLeaveNoTemporaryFile) {
  convert("-size 10x10 xc:red " + shell_quoted(dir_ / "picture.png"));
  // The folder cannot be made: a file stands where it should be.
  write_file(dir_ / "blocked", "a file");
  auto blocked = generate(dir_ / "picture.png", dir_ / "blocked" / "item.webp");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(blocked.error().display().starts_with("I/O エラー: ")) << blocked.error().display();

  // The file cannot be put in place: a folder with content stands where it should be.
  std::filesystem::create_directories(thumb() / "occupied");
  auto occupied = generate(dir_ / "picture.png", thumb());
  ASSERT_FALSE(occupied);
  EXPECT_EQ(occupied.error().kind(), ErrorKind::Io);
  // The one entry left is the item.webp folder itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(thumb().parent_path()), {}), 1)
      << "the temporary file was removed";
}

// Only a dot inside the last path component counts, and not one that starts it: .bashrc and /a.b/c
// have no extension, and archive.tar.gz has gz.
TEST(BranchExtension, IsTheLowerCasedPartAfterTheLastDot) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.PDF", "pdf"}, {"photo.JPG", "jpg"}, {"archive.tar.gz", "gz"}, {".bashrc", ""},
      {"noextension", ""},   {"file.", ""},        {"/a.b/c", ""},
  };
  for (const auto& [name, extension] : cases) EXPECT_EQ(branch_extension(name), extension) << name;
}

}  // namespace
}  // namespace vespolin::thumbnail

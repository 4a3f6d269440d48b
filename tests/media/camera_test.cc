/*
 * Checks how a display name for a camera is built, first from two optional strings and then from
 * the EXIF record of a file on disk. The table settles the joining rules without any file. The
 * file test then only has to show that both tags reach that step and that absent data gives
 * nullopt.
 */
#include "media/camera.h"

#include <gtest/gtest.h>

#include "media/exif.h"
#include "support/exif_writer.h"
#include "support/temp_dir.h"

namespace vespolin::media::camera {
namespace {

TEST(CameraName, JoinsMakeAndModelUnlessTheModelNamesTheMake) {
  struct Case {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> name;
  };
  // The whole make must occur in the model before it is dropped: "NIKON Z 6" lacks "CORPORATION",
  // so both are joined and NIKON appears twice. Case is folded but accents are not, so É matches é
  // and not E.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"Canon", std::nullopt, "Canon"},
      {std::nullopt, "EOS R5", "EOS R5"},
      {"Canon", "Canon EOS R5", "Canon EOS R5"},
      {"CANON", "canon eos r5", "canon eos r5"},                          // letter case ignored
      {"NIKON CORPORATION", "NIKON Z 6", "NIKON CORPORATION NIKON Z 6"},  // a suffix the model lacks
      {"Apple", "iPhone 15", "Apple iPhone 15"},
      {"ÉCLAIR", "éclair ACL", "éclair ACL"},  // lower case beyond ASCII
      {"ÉCLAIR", "Eclair ACL", "ÉCLAIR Eclair ACL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(camera_name(c.make, c.model), c.name) << c.make.value_or("-") << " / " << c.model.value_or("-");
  }
}

TEST(CameraOfFile, ReadsMakeAndModelOfTheFile) {
  using test_support::ExifEntry;
  test_support::TempDir dir;
  auto camera_of = [&](const std::vector<ExifEntry>& entries) {
    test_support::write_bytes(dir / "photo.jpg", test_support::jpeg_with_exif(entries));
    return camera_of_file(dir / "photo.jpg");
  };
  // The spaces around the make are stored in the tag, and the expected name shows them trimmed
  // before joining.
  ExifEntry make = ExifEntry::ascii(ExifEntry::Ifd::Zero, exif::kMakeTag, " NIKON CORPORATION ");
  ExifEntry model = ExifEntry::ascii(ExifEntry::Ifd::Zero, exif::kModelTag, "NIKON Z 6");
  EXPECT_EQ(camera_of({make, model}), "NIKON CORPORATION NIKON Z 6");
  EXPECT_EQ(camera_of({model}), "NIKON Z 6");
  EXPECT_EQ(camera_of({ExifEntry::shorts(ExifEntry::Ifd::Zero, 274, {1})}), std::nullopt);

  // An unreadable or missing file gives the same nullopt as a record without the tags, so callers
  // cannot tell these apart.
  test_support::write_bytes(dir / "plain.png", "not an image");
  EXPECT_EQ(camera_of_file(dir / "plain.png"), std::nullopt);
  EXPECT_EQ(camera_of_file(dir / "missing.jpg"), std::nullopt);
}

}  // namespace
}  // namespace vespolin::media::camera

/*
 * Checks what capture time, GPS position, orientation and text are derived from EXIF data, at two
 * levels. The first tests set fields by group and tag number on an ExifRecord in memory and pass
 * it to the deriving functions. The ReadExif tests write files to a temporary folder and go
 * through the functions that take a path. When no value can be derived, the result is an empty
 * optional. A time without a usable offset depends on the process's TZ, so a ScopedTimeZone must
 * be alive during the calls to taken_at that rely on it.
 */
#include "services/geo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/exif_writer.h"
#include "support/temp_dir.h"

namespace vespolin::services::geo {
namespace {

using test_support::ExifEntry;
using Ifd = ExifEntry::Ifd;

// Each piece is one string of the field. An empty list gives a field that has the Ascii type but
// no value, which is not the same as a missing tag.
ExifField ascii(std::vector<std::string> pieces) {
  ExifField field;
  field.type = ExifType::Ascii;
  field.pieces = std::move(pieces);
  return field;
}

ExifField numbers(ExifType type, std::vector<uint32_t> values) {
  ExifField field;
  field.type = type;
  field.numbers = std::move(values);
  return field;
}

// Pairs are numerator and denominator, kept as given, so a test can pass a zero denominator.
ExifField rationals(std::vector<std::pair<uint32_t, uint32_t>> values) {
  ExifField field;
  field.type = ExifType::Rational;
  field.rationals = std::move(values);
  return field;
}

// Sets TZ for one scope and restores it after.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The old value is copied at once, because the pointer from getenv may no longer hold it after
    // setenv.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // TZ belongs to the whole process, and tzset makes the C library take up the changed value;
  // without it local times could still follow the previous zone.
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set, so the destructor can tell that from a TZ set to an empty string.
  std::optional<std::string> old_;
};

// Tag 36867 carries the date and time, 36881 the offset. Passing no value leaves the tag out,
// whereas an empty string stores a blank one.
std::optional<int64_t> taken_at_of(std::optional<std::string> date_time, std::optional<std::string> offset) {
  ExifRecord record;
  if (date_time) record.set(ExifGroup::Exif, 36867, ascii({*date_time}));
  if (offset) record.set(ExifGroup::Exif, 36881, ascii({*offset}));
  return taken_at(record);
}

// 2024-02-29 03:00:00 UTC, which is 12:00 in Tokyo.
constexpr int64_t k20240229_0300Z = 1709175600;

TEST(TakenAt, ReadsDateTimeAndOffset) {
  ScopedTimeZone zone("Asia/Tokyo");
  struct Case {
    std::optional<std::string> date_time;
    std::optional<std::string> offset;
    std::optional<int64_t> expected;
  };
  // The offset is subtracted from the written time. 12:00:00 read as UTC is 1709208000; an offset
  // of +23:59 is 86340 seconds, which gives 1709121660. The result -1 for the last second of 1969
  // is a proper time, so failure has to be an empty optional and not a negative number.
  const Case cases[] = {
      {"2024:02:29 12:00:00", "+09:00", k20240229_0300Z},
      {"2024:02:29 12:00:00", "+23:59", k20240229_0300Z + 9 * 3600 - 1439 * 60},
      {"2024:02:29 12:00:00", "-23:59", k20240229_0300Z + 9 * 3600 + 1439 * 60},
      {"2024:02:29 12:00:00", "+00:00 trailing", k20240229_0300Z + 9 * 3600},
      // An offset out of range is no value, not a reason to use the local zone.
      {"2024:02:29 12:00:00", "+24:00", std::nullopt},
      {"2024:02:29 12:00:00", "-99:59", std::nullopt},
      // An offset that does not parse is ignored: local time (Tokyo, +09:00).
      {"2024:02:29 12:00:00", "0900", k20240229_0300Z},
      {"2024:02:29 12:00:00", "+9:00", k20240229_0300Z},
      {"2024:02:29 12:00:00", "", k20240229_0300Z},
      {"2024:02:29 12:00:00", std::nullopt, k20240229_0300Z},
      // Only the first 19 characters are read.
      {"2024:02:29 12:00:00.123456", "+09:00", k20240229_0300Z},
      {"2024:02:29 12:00:0", "+09:00", std::nullopt},
      {"                   ", std::nullopt, std::nullopt},
      {"    :  :     :  :  ", std::nullopt, std::nullopt},
      {"2024-02-29 12:00:00", std::nullopt, std::nullopt},
      {"2024:02:29T12:00:00", std::nullopt, std::nullopt},
      {"2024:0a:29 12:00:00", std::nullopt, std::nullopt},
      // Calendar and clock checks.
      {"2023:02:29 12:00:00", "+09:00", std::nullopt},
      {"1900:02:29 12:00:00", "+09:00", std::nullopt},
      {"2000:02:29 00:00:00", "+00:00", 951782400},
      {"2024:04:31 12:00:00", "+09:00", std::nullopt},
      {"2024:13:01 12:00:00", "+09:00", std::nullopt},
      {"2024:00:10 12:00:00", "+09:00", std::nullopt},
      {"2024:01:00 12:00:00", "+09:00", std::nullopt},
      {"2024:01:01 24:00:00", "+09:00", std::nullopt},
      {"2024:01:01 12:60:00", "+09:00", std::nullopt},
      {"2024:01:01 12:00:60", "+09:00", std::nullopt},
      {"1969:12:31 23:59:59", "+00:00", -1},
      {std::nullopt, "+09:00", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(taken_at_of(c.date_time, c.offset), c.expected)
        << c.date_time.value_or("(none)") << " / " << c.offset.value_or("(none)");
  }
}

TEST(TakenAt, AcceptsOnlyLocalTimesThatNameOneInstant) {
  struct Case {
    const char* zone;
    const char* date_time;
    std::optional<int64_t> expected;
  };
  // A local time in a gap names no instant and one in an overlap names two; both are refused. New
  // York skips from 02:00 to 03:00 in March, and 01:30 in November occurs at -04:00 and again at
  // -05:00. The Pyongyang shifts are 30 minutes and change the standard offset, so looking at
  // daylight saving alone would miss them.
  const Case cases[] = {
      {"America/New_York", "2024:07:01 12:00:00", 1719849600},    // EDT, -04:00
      {"America/New_York", "2024:03:10 02:30:00", std::nullopt},  // in the spring gap
      {"America/New_York", "2024:11:03 01:30:00", std::nullopt},  // twice in the autumn
      {"America/New_York", "2024:11:03 02:30:00", 1730619000},    // just after the overlap
      {"Asia/Pyongyang", "2015:08:14 23:45:00", std::nullopt},    // standard time moved back
      {"Asia/Pyongyang", "2018:05:04 23:45:00", std::nullopt},    // standard time moved on
      {"UTC", "2024:02:29 03:00:00", k20240229_0300Z},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(taken_at_of(c.date_time, std::nullopt), c.expected) << c.zone << " " << c.date_time;
  }
  // With an offset the zone does not matter, not even inside a gap.
  ScopedTimeZone zone("America/New_York");
  EXPECT_EQ(taken_at_of("2024:03:10 02:30:00", "-05:00"), 1710055800);
}

TEST(TakenAt, NeedsAsciiFields) {
  ScopedTimeZone zone("UTC");
  ExifRecord record;
  record.set(ExifGroup::Exif, 36867, numbers(ExifType::Short, {2024}));
  EXPECT_EQ(taken_at(record), std::nullopt);
  record.set(ExifGroup::Exif, 36867, ascii({}));
  EXPECT_EQ(taken_at(record), std::nullopt);
  // The Exif group still holds the empty field, so a valid date in the Tiff group must not stand
  // in for it.
  record.set(ExifGroup::Tiff, 36867, ascii({"2024:02:29 03:00:00"}));  // wrong directory
  EXPECT_EQ(taken_at(record), std::nullopt);
  record.set(ExifGroup::Exif, 36867, ascii({"2024:02:29 03:00:00", "2000:01:01 00:00:00"}));
  EXPECT_EQ(taken_at(record), k20240229_0300Z);
}

TEST(GpsPosition, TurnsDegreesMinutesSecondsIntoSignedDegrees) {
  struct Case {
    std::vector<std::pair<uint32_t, uint32_t>> latitude;
    std::optional<ExifField> latitude_ref;
    std::vector<std::pair<uint32_t, uint32_t>> longitude;
    std::optional<ExifField> longitude_ref;
    std::optional<GpsPosition> expected;
  };
  // 35 + 39/60 + 36/3600 = 35.66, with the seconds stored as 3600/100; 139 + 45/60 = 139.75.
  const std::vector<std::pair<uint32_t, uint32_t>> k3539 = {{35, 1}, {39, 1}, {3600, 100}};
  const std::vector<std::pair<uint32_t, uint32_t>> k139 = {{139, 1}, {45, 1}, {0, 1}};
  // Without a usable S or W the value stays positive. Absent minutes or seconds count as zero, so
  // 2 and 21 give 2.35, but a zero denominator among the first three parts voids the position; a
  // fourth part is ignored. The limits 90 and 180 are allowed, one second more is not.
  const Case cases[] = {
      {k3539, ascii({"N"}), k139, ascii({"E"}), GpsPosition{35.66, 139.75}},
      {k3539, ascii({"S"}), k139, ascii({"W"}), GpsPosition{-35.66, -139.75}},
      // Only one capital letter names a hemisphere.
      {k3539, ascii({"s"}), k139, ascii({"West"}), GpsPosition{35.66, 139.75}},
      {k3539, ascii({""}), k139, numbers(ExifType::Byte, {'W'}), GpsPosition{35.66, 139.75}},
      {k3539, std::nullopt, k139, ascii({"W", "x"}), GpsPosition{35.66, -139.75}},
      {{{48, 1}}, ascii({"N"}), {{2, 1}, {21, 1}}, ascii({"E"}), GpsPosition{48.0, 2.35}},
      {{{1, 2}, {0, 1}, {0, 1}, {0, 0}}, ascii({"N"}), {{180, 1}}, ascii({"W"}), GpsPosition{0.5, -180.0}},
      {{{90, 1}}, ascii({"S"}), {{0, 1}}, std::nullopt, GpsPosition{-90.0, 0.0}},
      // Out of range, zero denominators, missing halves.
      {{{91, 1}}, ascii({"N"}), k139, ascii({"E"}), std::nullopt},
      {{{90, 1}, {0, 1}, {1, 1}}, ascii({"N"}), k139, ascii({"E"}), std::nullopt},
      {{{180, 1}, {0, 1}, {1, 10}}, ascii({"N"}), {{180, 1}, {0, 1}, {1, 10}}, ascii({"E"}), std::nullopt},
      {{{35, 0}}, ascii({"N"}), k139, ascii({"E"}), std::nullopt},
      {{{0, 0}}, ascii({"N"}), k139, ascii({"E"}), std::nullopt},
      {k3539, ascii({"N"}), {{139, 1}, {0, 0}}, ascii({"E"}), std::nullopt},
      {k3539, ascii({"N"}), {}, ascii({"E"}), std::nullopt},
      {{}, ascii({"N"}), k139, ascii({"E"}), std::nullopt},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ExifRecord record;
    // An empty list in the table means that the tag is absent, not that it holds zero values.
    if (!c.latitude.empty()) record.set(ExifGroup::Gps, 2, rationals(c.latitude));
    if (!c.longitude.empty()) record.set(ExifGroup::Gps, 4, rationals(c.longitude));
    if (c.latitude_ref) record.set(ExifGroup::Gps, 1, *c.latitude_ref);
    if (c.longitude_ref) record.set(ExifGroup::Gps, 3, *c.longitude_ref);
    auto position = gps_position(record);
    // Presence is asserted first, because the checks below dereference the expected position
    // whenever one was found.
    ASSERT_EQ(position.has_value(), c.expected.has_value()) << "case " << i;
    if (position) {
      EXPECT_NEAR(position->latitude, c.expected->latitude, 1e-9) << "case " << i;
      EXPECT_NEAR(position->longitude, c.expected->longitude, 1e-9) << "case " << i;
    }
  }
  // A coordinate of another type is no coordinate.
  ExifRecord record;
  record.set(ExifGroup::Gps, 2, numbers(ExifType::Short, {35}));
  record.set(ExifGroup::Gps, 4, rationals({{139, 1}}));
  EXPECT_EQ(gps_position(record), std::nullopt);
}

TEST(Orientation, TakesTheFirstIntegerValue) {
  struct Case {
    ExifField field;
    std::optional<uint16_t> expected;
  };
  // The value is cut to its low 16 bits: 0x10005 is 65541 and gives 5. It is not checked against a
  // range, so 9 comes back as 9.
  const Case cases[] = {
      {numbers(ExifType::Short, {6}), 6},
      {numbers(ExifType::Short, {9, 1}), 9},
      {numbers(ExifType::Byte, {3}), 3},
      {numbers(ExifType::Long, {0x10005}), 5},
      {numbers(ExifType::Other, {6}), std::nullopt},
      {numbers(ExifType::Short, {}), std::nullopt},
      {ascii({"6"}), std::nullopt},
  };
  for (const auto& c : cases) {
    ExifRecord record;
    record.set(ExifGroup::Tiff, 274, c.field);
    EXPECT_EQ(orientation(record), c.expected);
  }
  EXPECT_EQ(orientation(ExifRecord()), std::nullopt);
}

TEST(AsciiField, TrimsAndDropsEmptyText) {
  // Only the first piece counts. Trimming covers the ideographic space U+3000, and a byte that is
  // not valid UTF-8 becomes U+FFFD instead of failing the field.
  const std::pair<ExifField, std::optional<std::string>> cases[] = {
      {ascii({" Canon "}), "Canon"},
      {ascii({"\u3000Canon EOS\t"}), "Canon EOS"},
      {ascii({"Canon", "Extra"}), "Canon"},
      {ascii({"   "}), std::nullopt},
      {ascii({""}), std::nullopt},
      {ascii({}), std::nullopt},
      {ascii({"\xff"
              "x"}),
       "\uFFFDx"},
      {numbers(ExifType::Short, {1}), std::nullopt},
  };
  for (const auto& [field, expected] : cases) {
    ExifRecord record;
    record.set(ExifGroup::Tiff, kMakeTag, field);
    EXPECT_EQ(ascii_field(record, kMakeTag), expected);
  }
  ExifRecord record;
  record.set(ExifGroup::Exif, kModelTag, ascii({"EOS"}));
  EXPECT_EQ(ascii_field(record, kModelTag), std::nullopt);  // not in the TIFF directory
}

// A full block: position, capture time with offset, orientation and camera fields.
std::vector<ExifEntry> camera_entries() {
  auto entries = test_support::gps_entries({{35, 1}, {39, 1}, {3600, 100}}, "N", {{139, 1}, {45, 1}, {0, 1}}, "E");
  entries.push_back(ExifEntry::ascii(Ifd::Exif, 36867, "2024:02:29 12:00:00"));
  entries.push_back(ExifEntry::ascii(Ifd::Exif, 36881, "+09:00"));
  entries.push_back(ExifEntry::shorts(Ifd::Zero, 274, {6}));
  // The explicit length of 12 keeps the NUL inside the string: a space, Canon, the NUL and Extra.
  // Readers must return Canon, so the text after the NUL and the leading space both have to go.
  entries.push_back(ExifEntry::ascii(Ifd::Zero, kMakeTag, std::string(" Canon\0Extra", 12)));
  return entries;
}

// The expected values mirror camera_entries; change the two together. A failed ASSERT_TRUE leaves
// this helper, not the calling test.
void expect_camera_values(const std::filesystem::path& file) {
  auto position = read_gps(file);
  ASSERT_TRUE(position) << file;
  EXPECT_NEAR(position->latitude, 35.66, 1e-9);
  EXPECT_NEAR(position->longitude, 139.75, 1e-9);
  EXPECT_EQ(read_taken_at(file), k20240229_0300Z) << file;
  EXPECT_EQ(read_orientation(file), 6) << file;
  auto record = read_exif(file);
  ASSERT_TRUE(record);
  EXPECT_EQ(ascii_field(*record, kMakeTag), "Canon");
}

TEST(ReadExif, ReadsJpegAndTiffByContent) {
  test_support::TempDir dir;
  test_support::write_bytes(dir / "camera.jpg", test_support::jpeg_with_exif(camera_entries()));
  expect_camera_values(dir / "camera.jpg");
  test_support::write_bytes(dir / "camera.tif", test_support::tiff_block(camera_entries()));
  expect_camera_values(dir / "camera.tif");
  // The extension does not matter, the content does.
  test_support::write_bytes(dir / "misnamed.png", test_support::jpeg_with_exif(camera_entries()));
  expect_camera_values(dir / "misnamed.png");
  // A path that looks like a URL is still a file.
  test_support::write_bytes(dir / "http:" / "x.jpg", test_support::jpeg_with_exif(camera_entries()));
  expect_camera_values(dir / "http:" / "x.jpg");
}

TEST(ReadExif, KeepsTheStoredValueTypes) {
  test_support::TempDir dir;
  std::vector<ExifEntry> entries = {ExifEntry::longs(Ifd::Zero, 274, {6}, 9)};  // SLONG
  test_support::write_bytes(dir / "slong.jpg", test_support::jpeg_with_exif(entries));
  EXPECT_EQ(read_orientation(dir / "slong.jpg"), std::nullopt);
  entries = {ExifEntry::longs(Ifd::Zero, 274, {0x10008})};  // LONG
  test_support::write_bytes(dir / "long.jpg", test_support::jpeg_with_exif(entries));
  EXPECT_EQ(read_orientation(dir / "long.jpg"), 8);
  entries = test_support::gps_entries({{35, 1}}, "N", {{139, 1}}, "E");
  // Read as a signed 32-bit number the numerator would be -294967296 and the latitude about -2.95,
  // not 40.
  entries.push_back(ExifEntry::rationals(Ifd::Gps, 2, {{4000000000u, 100000000u}}));  // replaces the latitude
  // The second entry is the original latitude; dropping it leaves one latitude in the block.
  entries.erase(entries.begin() + 1);
  test_support::write_bytes(dir / "big.jpg", test_support::jpeg_with_exif(entries));
  auto position = read_gps(dir / "big.jpg");
  ASSERT_TRUE(position);
  EXPECT_DOUBLE_EQ(position->latitude, 40.0);  // numerators above 2^31 stay unsigned
}

TEST(ReadExif, ReadsPngWebpAndHeifWrittenByAnotherTool) {
  test_support::TempDir dir;
  for (std::string name : {"camera.png", "camera.webp", "camera.heic"}) {
    std::filesystem::path file = dir / name;
    // make_image_with_exif must succeed for each format, so the test fails where the tool it uses
    // can't write one.
    ASSERT_TRUE(test_support::make_image_with_exif(file, camera_entries())) << name;
    expect_camera_values(file);
  }
}

TEST(ReadExif, GivesNothingForFilesWithoutABlock) {
  test_support::TempDir dir;
  // Needs ImageMagick's convert on the path. The single quotes keep a folder name with spaces in
  // one piece.
  ASSERT_EQ(std::system(("convert -size 4x4 xc:blue '" + (dir / "plain.bmp").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert -size 4x4 xc:blue '" + (dir / "plain.png").string() + "'").c_str()), 0);
  std::string damaged = test_support::jpeg_with_exif(camera_entries());
  damaged.resize(40);  // the block is cut inside its first directory
  test_support::write_bytes(dir / "damaged.jpg", damaged);
  test_support::write_bytes(dir / "noise.jpg", std::string(100, '\x5a'));
  test_support::write_bytes(dir / "empty.jpg", "");
  // missing.jpg is never written, so a path without a file is covered as well.
  for (std::string name : {"plain.bmp", "plain.png", "damaged.jpg", "noise.jpg", "empty.jpg", "missing.jpg"}) {
    std::filesystem::path file = dir / name;
    EXPECT_EQ(read_gps(file), std::nullopt) << name;
    EXPECT_EQ(read_taken_at(file), std::nullopt) << name;
    EXPECT_EQ(read_orientation(file), std::nullopt) << name;
  }
  EXPECT_EQ(read_exif(dir.path()), std::nullopt);  // a folder
}

}  // namespace
}  // namespace vespolin::services::geo

// The few EXIF values the application keeps or uses: orientation, GPS position,
// capture time and plain ASCII fields (camera maker and model).
//
// Files are read by content, not by extension: JPEG, TIFF, PNG, WebP and HEIF
// (including AVIF and other ISO base media files). Only the primary image's
// directories count (TIFF = IFD0, Exif, GPS), never a preview's. No reader
// fails: an unreadable file, a missing or damaged EXIF block, a field of an
// unexpected type or an impossible value all give none, and the caller goes on
// without the value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vespolin::services::geo {

// The directory a field lives in.
enum class ExifGroup { Tiff, Exif, Gps };

// The value types this module reads; every other type is Other and never accepted.
enum class ExifType { Byte, Ascii, Short, Long, Rational, Other };

struct ExifField {
  ExifType type = ExifType::Other;
  // BYTE, SHORT and LONG values.
  std::vector<uint32_t> numbers;
  // RATIONAL values as (numerator, denominator).
  std::vector<std::pair<uint32_t, uint32_t>> rationals;
  // ASCII pieces: the text split at NUL characters, the terminating NUL dropped.
  std::vector<std::string> pieces;
};

// The fields of one file's EXIF block, by directory and tag number.
class ExifRecord {
 public:
  void set(ExifGroup group, uint16_t tag, ExifField field) { fields_[{group, tag}] = std::move(field); }
  const ExifField* find(ExifGroup group, uint16_t tag) const;
  bool empty() const { return fields_.empty(); }

 private:
  std::map<std::pair<ExifGroup, uint16_t>, ExifField> fields_;
};

struct GpsPosition {
  double latitude = 0;   // degrees, north positive, within [-90, 90]
  double longitude = 0;  // degrees, east positive, within [-180, 180]

  bool operator==(const GpsPosition&) const = default;
};

// Tag numbers of the fields read here.
inline constexpr uint16_t kMakeTag = 271;
inline constexpr uint16_t kModelTag = 272;

// The EXIF block of the file at `path`; none when the file cannot be read, its
// container is not one of the above or it holds no EXIF block.
std::optional<ExifRecord> read_exif(const std::filesystem::path& path);

std::optional<uint16_t> read_orientation(const std::filesystem::path& path);
std::optional<GpsPosition> read_gps(const std::filesystem::path& path);
std::optional<int64_t> read_taken_at(const std::filesystem::path& path);

// Orientation (TIFF 274): the first BYTE, SHORT or LONG value, a LONG cut to its
// low 16 bits, without a range check.
std::optional<uint16_t> orientation(const ExifRecord& record);

// GPSLatitude and GPSLongitude (GPS 2 and 4): one to three RATIONAL values as
// degrees, minutes and seconds, signed by their reference fields (ref_sign).
// None when either is missing or of another type, when a value used has a zero
// denominator, or when the position lies outside the ranges of GpsPosition.
std::optional<GpsPosition> gps_position(const ExifRecord& record);

// -1.0 when the GPS field `tag` is ASCII whose first piece is exactly the capital
// letter `letter` ('S' for latitude, 'W' for longitude); 1.0 in every other case.
double ref_sign(const ExifRecord& record, uint16_t tag, char letter);

// DateTimeOriginal (Exif 36867, "YYYY:MM:DD HH:MM:SS", further text ignored) as Unix
// seconds. With a parsable OffsetTimeOriginal (Exif 36881, "+HH:MM") the offset
// must lie within ±23:59 and is subtracted; without one the time is read in the
// local time zone and must map to exactly one instant (not in a gap or overlap).
// None for a blank, malformed or impossible date (no 29 February outside leap
// years, no hour 24, no leap second).
std::optional<int64_t> taken_at(const ExifRecord& record);

// The first piece of an ASCII field of the TIFF directory (Make, Model), invalid
// UTF-8 replaced, white space and NULs trimmed from both ends; none when empty.
std::optional<std::string> ascii_field(const ExifRecord& record, uint16_t tag);

}  // namespace vespolin::services::geo

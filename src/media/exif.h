// Reading a file's EXIF block, and the fields that more than one module uses:
// the orientation (the thumbnail generator and the import) and plain ASCII
// fields (the camera name). GPS and capture time are read in services/geo.h.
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
#include <string_view>
#include <utility>
#include <vector>

namespace vespolin::media::exif {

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

// Tag numbers of the fields read here.
inline constexpr uint16_t kMakeTag = 271;
inline constexpr uint16_t kModelTag = 272;

// The EXIF block of the file at `path`; none when the file cannot be read, its
// container is not one of the above or it holds no EXIF block.
std::optional<ExifRecord> read_exif(const std::filesystem::path& path);

std::optional<uint16_t> read_orientation(const std::filesystem::path& path);

// Orientation (TIFF 274): the first BYTE, SHORT or LONG value, a LONG cut to its
// low 16 bits, without a range check.
std::optional<uint16_t> orientation(const ExifRecord& record);

// The first piece of an ASCII field, if the field is ASCII and has one.
std::optional<std::string_view> first_piece(const ExifRecord& record, ExifGroup group, uint16_t tag);

// The first piece of an ASCII field of the TIFF directory (Make, Model), invalid
// UTF-8 replaced, white space and NULs trimmed from both ends; none when empty.
std::optional<std::string> ascii_field(const ExifRecord& record, uint16_t tag);

}  // namespace vespolin::media::exif

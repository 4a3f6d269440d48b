// The EXIF values the application keeps besides the orientation: GPS position
// and capture time, read with the EXIF reader of media/exif.h. The reader's
// names are declared here too, so that the geo readings keep one namespace for
// their callers. No reader fails: every fault gives none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "media/exif.h"

namespace vespolin::services::geo {

using media::exif::ascii_field;
using media::exif::ExifField;
using media::exif::ExifGroup;
using media::exif::ExifRecord;
using media::exif::ExifType;
using media::exif::kMakeTag;
using media::exif::kModelTag;
using media::exif::orientation;
using media::exif::read_exif;
using media::exif::read_orientation;

struct GpsPosition {
  double latitude = 0;   // degrees, north positive, within [-90, 90]
  double longitude = 0;  // degrees, east positive, within [-180, 180]

  bool operator==(const GpsPosition&) const = default;
};

std::optional<GpsPosition> read_gps(const std::filesystem::path& path);
std::optional<int64_t> read_taken_at(const std::filesystem::path& path);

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

}  // namespace vespolin::services::geo

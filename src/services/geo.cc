#include "services/geo.h"

#include "services/exif_reader.h"

namespace vespolin::services::geo {

std::optional<uint16_t> read_orientation(const std::filesystem::path& path) {
  const std::optional<Exiv2::ExifData> exif = exif_reader::read(path);
  if (!exif) return std::nullopt;
  // Exif.Image is the first directory: the primary image, never the preview's.
  const auto field = exif->findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (field == exif->end() || field->count() == 0) return std::nullopt;
  switch (field->typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong: return static_cast<uint16_t>(field->toLong(0));
    default: return std::nullopt;
  }
}

}  // namespace vespolin::services::geo

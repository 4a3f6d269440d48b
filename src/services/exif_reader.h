// The EXIF record of an image file, read with exiv2. Shared by every reader of
// EXIF fields, so that files are opened one way only: through exiv2's FileIo
// (never its path-taking factory, which treats some paths as URLs), with the
// container recognised by content.
#pragma once

#include <exiv2/exif.hpp>
#include <filesystem>
#include <optional>

namespace vespolin::services::exif_reader {

// The EXIF record of a JPEG, TIFF, PNG, WebP or HEIF (ISO base media) file,
// whatever its extension. None for any other container, a file without EXIF,
// and any failure to open or parse; never throws.
std::optional<Exiv2::ExifData> read(const std::filesystem::path& path);

}  // namespace vespolin::services::exif_reader

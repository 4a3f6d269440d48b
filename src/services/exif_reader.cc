#include "services/exif_reader.h"

#include <exiv2/bmffimage.hpp>
#include <exiv2/error.hpp>
#include <exiv2/image.hpp>
#include <exiv2/jpgimage.hpp>
#include <exiv2/pngimage.hpp>
#include <exiv2/tiffimage.hpp>
#include <exiv2/webpimage.hpp>
#include <exiv2/xmp_exiv2.hpp>
#include <mutex>

namespace vespolin::services::exif_reader {
namespace {

// exiv2's XMP toolkit must be initialised before threads parse files at once;
// its log would otherwise print every damaged file's complaints to stderr.
void initialise_exiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    Exiv2::enableBMFF(true);
  });
}

bool is_read_container(int type) {
  using namespace Exiv2::ImageType;
  return type == jpeg || type == tiff || type == png || type == webp || type == bmff;
}

}  // namespace

std::optional<Exiv2::ExifData> read(const std::filesystem::path& path) {
  initialise_exiv2();
  try {
// exiv2 0.27 hands out its objects in std::auto_ptr, deprecated since C++11.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(path.string()));
    if (!is_read_container(Exiv2::ImageFactory::getType(*io))) return std::nullopt;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
#pragma GCC diagnostic pop
    image->readMetadata();
    if (image->exifData().empty()) return std::nullopt;
    return image->exifData();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace vespolin::services::exif_reader

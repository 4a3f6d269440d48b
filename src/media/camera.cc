#include "media/camera.h"

#include <locale.h>
#include <wctype.h>

#include "media/exif.h"
#include "text/text.h"

namespace vespolin::media::camera {
namespace {

// The code points of the text in lower case. Uses the C.UTF-8 locale's case
// table explicitly, so the result does not depend on the process's locale.
std::u32string lower_code_points(std::string_view text) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  std::u32string out;
  for (size_t pos = 0, length; pos < text.size(); pos += length) {
    char32_t cp = text::decode_at(text, pos, &length);
    out.push_back(utf8 ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8)) : cp);
  }
  return out;
}

}  // namespace

std::optional<std::string> camera_name(const std::optional<std::string>& make,
                                       const std::optional<std::string>& model) {
  if (!make || !model) return make ? make : model;
  if (lower_code_points(*model).find(lower_code_points(*make)) != std::u32string::npos) return model;
  return *make + " " + *model;
}

std::optional<std::string> camera_of_file(const std::filesystem::path& file) {
  std::optional<exif::ExifRecord> record = exif::read_exif(file);
  if (!record) return std::nullopt;
  return camera_name(exif::ascii_field(*record, exif::kMakeTag), exif::ascii_field(*record, exif::kModelTag));
}

}  // namespace vespolin::media::camera

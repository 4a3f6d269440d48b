// The one-line camera name the inspector shows, made from EXIF Make and Model.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vespolin::media::camera {

// None without either; the one present when only one is; the model alone when
// it already names the make (compared in Unicode lower case, as a substring);
// else "{make} {model}".
std::optional<std::string> camera_name(const std::optional<std::string>& make, const std::optional<std::string>& model);

// The camera name from the EXIF Make and Model of the file; none when the file
// cannot be read or holds no EXIF block.
std::optional<std::string> camera_of_file(const std::filesystem::path& file);

}  // namespace vespolin::media::camera

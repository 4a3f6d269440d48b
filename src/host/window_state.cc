/*
 * Keeps window geometry in a JSON file that maps labels to entries. Loading checks every number
 * and yields nothing rather than a partial frame. Saving reads the file again, changes one entry
 * and replaces the whole file through io::Files, so entries under other labels are carried over.
 */
#include "host/window_state.h"

#include <string>
#include <system_error>

#include "io/files.h"
#include "json/decode.h"
#include "json/json.h"

namespace vespolin::host {
namespace {

std::optional<json::Value> read_state(const std::filesystem::path& file) {
  const auto text = io::read_file(file);
  if (!text) return std::nullopt;
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(parsed).value();
}

// Absent, not an integer, or outside the range of int all give none: 3000000000 is refused, not
// wrapped to a negative number.
std::optional<int> int_field(const json::Value& entry, const char* key) {
  if (!entry.contains(key)) return std::nullopt;
  auto value = json::as_i64(entry[key]);
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<int>(*value);
}

// A missing or malformed flag reads as false, so it does not cost the saved position, unlike a bad
// number.
bool flag_field(const json::Value& entry, const char* key) {
  if (!entry.contains(key)) return false;
  auto value = json::as_bool(entry[key]);
  return value && *value;
}

}  // namespace

std::optional<WindowGeometry> load_window_geometry(const std::filesystem::path& file, std::string_view label) {
  const auto state = read_state(file);
  if (!state) return std::nullopt;
  const auto entry = state->find(label);
  if (entry == state->end() || !entry->is_object()) return std::nullopt;
  const auto x = int_field(*entry, "x");
  const auto y = int_field(*entry, "y");
  const auto width = int_field(*entry, "width");
  const auto height = int_field(*entry, "height");
  // x and y may be negative, as on a screen left of the main one, but a width or height of 0 or
  // less voids the entry.
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return WindowGeometry{*x, *y, *width, *height, flag_field(*entry, "maximized"), flag_field(*entry, "fullscreen")};
}

Result<void> save_window_geometry(const std::filesystem::path& file, std::string_view label,
                                  const WindowGeometry& geometry) {
  // A missing file, or one that is not a JSON object, starts as an empty object, so saving works
  // on the first run and after damage.
  json::Value state = read_state(file).value_or(json::Value::object());
  state[std::string(label)] = json::Value{{"x", geometry.x},
                                          {"y", geometry.y},
                                          {"width", geometry.width},
                                          {"height", geometry.height},
                                          {"maximized", geometry.maximized},
                                          {"fullscreen", geometry.fullscreen}};
  std::error_code error;
  // A folder that already exists is no error here, so `error` is tested and not the return value.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) return AppError::io(format_message("{}: {}", {file.parent_path().string(), error.message()}));
  auto written = io::Files::system().replace_file(file, json::write_pretty(state, 2));
  if (!written) return AppError::io(format_message("書き込みに失敗しました: {}", {written.error().detail()}));
  return {};
}

}  // namespace vespolin::host

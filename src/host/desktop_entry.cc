#include "host/desktop_entry.h"

#include <gio/gdesktopappinfo.h>
#include <unistd.h>

#include <memory>

namespace vespolin::host {
namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using OwnedAppInfo = std::unique_ptr<GDesktopAppInfo, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, GErrorFree>;

OwnedAppInfo read_entry(const std::filesystem::path& entry) {
  return OwnedAppInfo(g_desktop_app_info_new_from_filename(entry.c_str()));
}

// Runs in the child before the application starts: like every program this one
// starts, it gets a session of its own and outlives the window's terminal signals.
void start_own_session(gpointer) { setsid(); }

}  // namespace

bool is_desktop_entry(const std::filesystem::path& app) { return app.extension() == ".desktop"; }

Result<void> launch_desktop_entry(const std::filesystem::path& entry, const std::filesystem::path& file) {
  OwnedAppInfo info = read_entry(entry);
  if (!info) return AppError::io(entry.string() + ": デスクトップエントリとして読み取れません");
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(file.c_str(), nullptr, nullptr), &g_free);
  if (!uri) return AppError::io(file.string() + ": 絶対パスではありません");
  GList uris{uri.get(), nullptr, nullptr};
  GError* raw_error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the application is started through an
  // intermediate process, so it is never left behind as a zombie.
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
      info.get(), &uris, nullptr, G_SPAWN_SEARCH_PATH, start_own_session, nullptr, nullptr, nullptr, &raw_error);
  OwnedError error(raw_error);
  if (!launched) return AppError::io(entry.string() + ": " + (error ? error->message : "起動できません"));
  return {};
}

std::optional<std::string> desktop_entry_name(const std::filesystem::path& entry) {
  OwnedAppInfo info = read_entry(entry);
  if (!info) return std::nullopt;
  const char* name = g_app_info_get_name(G_APP_INFO(info.get()));
  if (name == nullptr || *name == '\0') return std::nullopt;
  return std::string(name);
}

Result<void> DesktopLauncher::open_with(const std::filesystem::path& app, const std::filesystem::path& file) {
  if (is_desktop_entry(app)) return launch_desktop_entry(app, file);
  return LinuxLauncher::open_with(app, file);
}

}  // namespace vespolin::host

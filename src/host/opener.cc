/*
 * Starts desktop actions through GIO's asynchronous calls and reports the outcome through the
 * caller's callback. Revealing a file gets the session bus, then asks the file manager to show the
 * item; a failure at either step falls back to opening the containing folder. The state of a
 * request lives on the heap and is passed from step to step as user data, with each callback
 * taking ownership again at its start.
 */
#include "host/opener.h"

#include <gio/gio.h>

#include <memory>

namespace vespolin::host {
namespace {

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, GErrorFree>;

// Gives an empty string when the path cannot be written as a URI, for example because it is
// relative.
std::string file_uri(const std::filesystem::path& path) {
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), &g_free);
  return uri ? std::string(uri.get()) : std::string();
}

}  // namespace

void open_url_in_default_app(const std::string& url, OpenerDone done) {
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Takes back the callback allocated below, so it is freed on both the success and the
        // failure path.
        std::unique_ptr<OpenerDone> finish(static_cast<OpenerDone*>(data));
        GError* raw_error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &raw_error)) {
          (*finish)({});
          return;
        }
        OwnedError error(raw_error);
        (*finish)(AppError::io(error ? error->message : "launch failed"));
      },
      new OpenerDone(std::move(done)));
}

namespace {

struct Reveal {
  std::filesystem::path file;
  std::string uri;
  OpenerDone done;
};

// Where no file manager answers on the bus, the containing folder is opened instead.
void open_containing_folder(std::unique_ptr<Reveal> reveal) {
  // The parent folder is opened in its default application, and the original callback then reports
  // that launch instead of the reveal.
  open_url_in_default_app(file_uri(reveal->file.parent_path()), std::move(reveal->done));
}

void show_items(GDBusConnection* bus, std::unique_ptr<Reveal> reveal) {
  // The variant format reads the array up to its null entry and copies the strings, so the array
  // only has to last until the call is built.
  const gchar* uris[] = {reveal->uri.c_str(), nullptr};
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems",
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reveal> request(static_cast<Reveal*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // A null reply covers both a missing service and an error it returned. The details are not
        // fetched, since the fallback is the same.
        if (reply == nullptr) {
          open_containing_folder(std::move(request));
          return;
        }
        g_variant_unref(reply);
        request->done({});
      },
      reveal.release());
}

}  // namespace

void reveal_in_file_manager(const std::filesystem::path& file, OpenerDone done) {
  auto reveal = std::make_unique<Reveal>(Reveal{file, file_uri(file), std::move(done)});
  // Here the callback runs before this function returns, unlike on the asynchronous paths.
  if (!file.is_absolute() || reveal->uri.empty()) {
    reveal->done(AppError::invalid_input("絶対パスではありません: " + file.string()));
    return;
  }
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reveal> request(static_cast<Reveal*>(data));
        GDBusConnection* bus = g_bus_get_finish(result, nullptr);
        if (bus == nullptr) {
          open_containing_folder(std::move(request));
          return;
        }
        show_items(bus, std::move(request));
        // This drops only the reference from g_bus_get_finish(); the pending call holds its own on
        // the connection.
        g_object_unref(bus);
      },
      reveal.release());
}

}  // namespace vespolin::host

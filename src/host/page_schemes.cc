/*
 * Answers the web view's requests for two custom schemes, one from embedded pages and one from
 * files on disk. register_page_schemes gives WebKit a callback per scheme with a borrowed pointer
 * to its source of content, which serve_page and serve_file cast back on each request. Pages are
 * whole strings in memory and go through respond_with_text, which wraps them in a stream; files
 * are streamed from their descriptor. Both paths meet in respond, which builds the response and
 * finishes the request, while a file that cannot be opened finishes it with an error.
 */
#include "host/page_schemes.h"

#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>

#include <string>

#include "host/url_policy.h"

namespace vespolin::host {
namespace {

// Answers a request. Content-Type goes into the header map too: setting the
// headers replaces what set_content_type gave.
void respond(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, int status,
             const std::string& content_type, std::initializer_list<std::pair<const char*, std::string_view>> headers) {
  // The response takes its own reference to `body`, so the caller still has to drop the one it
  // holds.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* header_map = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(header_map, "Content-Type", content_type.c_str());
  // A string_view need not end in a NUL, which the C function relies on, hence the temporary
  // string.
  for (const auto& [name, value] : headers) soup_message_headers_replace(header_map, name, std::string(value).c_str());
  // This takes over `header_map`, so it is not freed here.
  webkit_uri_scheme_response_set_http_headers(response, header_map);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_with_text(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string text,
                       std::initializer_list<std::pair<const char*, std::string_view>> headers) {
  // The length is read before the move below empties `text`.
  const gint64 length = static_cast<gint64>(text.size());
  // The string object itself goes on the heap, not just its characters: a short string keeps them
  // inside the object, and data() must stay valid until the stream has been read. The free
  // function deletes it with the last reference to the bytes.
  auto* owned = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  respond(request, stream, length, status, content_type, headers);
  g_object_unref(stream);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const PageAssets*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // lookup falls back to index.html by itself, so no result means that even this is absent or that
  // decompression failed.
  auto page = assets.lookup(path != nullptr ? path : "/");
  if (!page) {
    // The path comes from the request and is put into markup, so characters such as < and & are
    // escaped first.
    gchar* escaped = g_markup_escape_text(path != nullptr ? path : "/", -1);
    std::string html = std::string(
                           "<!doctype html><html lang=\"ja\"><meta charset=\"utf-8\"><title>Vespolin</title>"
                           "<p>ページが見つかりません: ") +
                       escaped + "</p></html>";
    g_free(escaped);
    respond_with_text(request, 404, std::string(content_type_for(".html")), std::move(html),
                      {{"Content-Security-Policy", assets.content_security_policy()}});
    return;
  }
  const std::string content_type = page->content_type;
  if (page->content_security_policy.empty()) {
    respond_with_text(request, 200, content_type, std::move(page->body), {});
  } else {
    respond_with_text(request, 200, content_type, std::move(page->body),
                      {{"Content-Security-Policy", page->content_security_policy}});
  }
}

// Guesses from the name alone, as no file content is passed; either GLib call may give null, which
// ends in the generic binary type.
std::string mime_type_of(const std::filesystem::path& path) {
  gchar* content_type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  gchar* mime = content_type != nullptr ? g_content_type_get_mime_type(content_type) : nullptr;
  std::string result = mime != nullptr ? mime : "application/octet-stream";
  g_free(mime);
  g_free(content_type);
  return result;
}

void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto& scope = *static_cast<const FolderScope*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto opened = scope.open(path != nullptr ? path : "");
  if (!opened) {
    // Whatever the reason open gives, the page sees a permission error; the reason itself goes
    // into the message.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, opened.error().display().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // release() gives up the descriptor and TRUE makes the stream close it, so it has one owner
  // throughout.
  GInputStream* stream = g_unix_input_stream_new(opened->fd.release(), TRUE);
  // Thumbnails are rewritten in place under the same name: never reuse a cached copy.
  respond(request, stream, static_cast<gint64>(opened->size), 200, mime_type_of(opened->real_path),
          {{"Cache-Control", "no-store"}});
  g_object_unref(stream);
}

}  // namespace

void register_page_schemes(WebKitWebContext* context, const PageAssets& assets, const FolderScope& scope) {
  const std::string page_scheme(kPageScheme);
  const std::string file_scheme(kFileScheme);
  // The C interface takes a mutable pointer, hence the const_cast; the callbacks cast back to
  // const. With no destroy function given, WebKit never frees the object.
  webkit_web_context_register_uri_scheme(context, page_scheme.c_str(), serve_page, const_cast<PageAssets*>(&assets),
                                         nullptr);
  webkit_web_context_register_uri_scheme(context, file_scheme.c_str(), serve_file, const_cast<FolderScope*>(&scope),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const std::string& scheme : {page_scheme, file_scheme}) {
    // Secure keeps these URLs from counting as mixed content; CORS-enabled lets cross-origin
    // requests be made to them.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

}  // namespace vespolin::host

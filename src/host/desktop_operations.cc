/*
 * Runs the operations the page asks for by name: it checks their JSON arguments, carries out the
 * GTK action and answers through the responder. Control enters at run, which looks the name up in
 * a fixed table. The argument helpers turn a key into a typed value or a BadArgument, and the
 * first failure ends the operation as a refusal. Dialogs, URL opening and revealing answer from a
 * callback that holds its own copy of the responder, while the window operations answer before
 * they return.
 */
#include "host/desktop_operations.h"

#include <optional>
#include <string>
#include <vector>

#include "host/close_gate.h"
#include "host/desktop_entry.h"
#include "host/dialogs.h"
#include "host/envelope.h"
#include "host/opener.h"
#include "host/url_policy.h"
#include "json/decode.h"

namespace vespolin::host {
namespace {

using platform::CommandReply;
using platform::Responder;

// An argument failure: the reason text of the framework's refusal.
struct BadArgument {
  std::string reason;
};

template <class T>
using Arg = Result<T, BadArgument>;

BadArgument missing_key(std::string_view key) { return {format_message("missing required key {}", {key})}; }

BadArgument wrong_value(std::string_view key, const json::DecodeError& error) {
  return {format_message("key {}: {}", {key, error.message})};
}

// An optional key: none when absent or null.
template <class T, class Decode>
Arg<std::optional<T>> optional_arg(const json::Value& args, std::string_view key, Decode decode) {
  // Three outcomes are kept apart: an absent or null key succeeds with no value, a decodable one
  // succeeds with it, and a rejected one fails. So {"title": null} yields none, just like {}.
  const auto found = args.find(key);
  if (found == args.end() || found->is_null()) return std::optional<T>();
  auto value = decode(*found);
  if (!value) return wrong_value(key, value.error());
  return std::optional<T>(std::move(value).value());
}

template <class T, class Decode>
Arg<T> required_arg(const json::Value& args, std::string_view key, Decode decode) {
  // A null value counts as missing here too, since optional_arg reports both the same way. The
  // double dereference below goes through the Result first and then the optional, so both checks
  // must come before it.
  auto value = optional_arg<T>(args, key, decode);
  if (!value) return std::move(value).error();
  if (!value->has_value()) return missing_key(key);
  return std::move(**value);
}

// Only message is mandatory. With {message: "Hi"} the title becomes "Vespolin" and the kind Info;
// an explicit empty title is kept, because value_or replaces only an absent or null one.
Arg<MessageOptions> message_options(const json::Value& args) {
  auto message = required_arg<std::string>(args, "message", json::as_string);
  if (!message) return std::move(message).error();
  auto title = optional_arg<std::string>(args, "title", json::as_string);
  if (!title) return std::move(title).error();
  auto kind = optional_arg<std::string>(args, "kind", json::as_string);
  if (!kind) return std::move(kind).error();
  MessageOptions options{std::move(*message), title->value_or("Vespolin"), MessageKind::Info};
  const std::string kind_name = kind->value_or("info");
  if (kind_name == "warning") {
    options.kind = MessageKind::Warning;
  } else if (kind_name == "error") {
    options.kind = MessageKind::Error;
  } else if (kind_name != "info") {
    // Kind names match exactly, so "Warning" with a capital is refused instead of falling back to
    // Info.
    return BadArgument{format_message("key kind: unknown kind `{}`, expected info, warning or error", {kind_name})};
  }
  return options;
}

json::Decoded<FileFilter> decode_filter(const json::Value& value) {
  if (!value.is_object()) return json::invalid_type(value, "a filter object");
  FileFilter filter;
  const auto name = value.find("name");
  const auto extensions = value.find("extensions");
  // Only absence is tested here: a null name or extensions goes on to its decoder, unlike the keys
  // read by optional_arg, where null means absent. Other keys in the object are ignored.
  if (name == value.end() || extensions == value.end()) {
    return json::DecodeError{"a filter needs name and extensions"};
  }
  auto decoded_name = json::as_string(*name);
  if (!decoded_name) return std::move(decoded_name).error();
  auto decoded_extensions = json::as_string_list(*extensions);
  if (!decoded_extensions) return std::move(decoded_extensions).error();
  return FileFilter{std::move(*decoded_name), std::move(*decoded_extensions)};
}

json::Decoded<std::vector<FileFilter>> decode_filters(const json::Value& value) {
  if (!value.is_array()) return json::invalid_type(value, "an array of filters");
  std::vector<FileFilter> filters;
  for (const auto& element : value) {
    // One bad filter fails the whole list; an empty array is valid and gives no filters.
    auto filter = decode_filter(element);
    if (!filter) return std::move(filter).error();
    filters.push_back(std::move(*filter));
  }
  return filters;
}

Arg<FileDialogOptions> file_dialog_options(const json::Value& args, bool save) {
  FileDialogOptions options;
  options.mode = save ? FileDialogOptions::Mode::Save : FileDialogOptions::Mode::OpenFiles;
  // A save dialog does not look at directory or multiple, so even a wrongly typed value there is
  // not refused. The multiple flag then keeps its default of false, which makes choose answer with
  // a single path.
  if (!save) {
    auto directory = optional_arg<bool>(args, "directory", json::as_bool);
    if (!directory) return std::move(directory).error();
    // The folder mode replaces the file mode set above, while multiple stays independent, so
    // {directory: true, multiple: true} asks for several folders.
    if (directory->value_or(false)) options.mode = FileDialogOptions::Mode::OpenFolder;
    auto multiple = optional_arg<bool>(args, "multiple", json::as_bool);
    if (!multiple) return std::move(multiple).error();
    options.multiple = multiple->value_or(false);
  }
  auto title = optional_arg<std::string>(args, "title", json::as_string);
  if (!title) return std::move(title).error();
  options.title = title->value_or("");
  auto default_path = optional_arg<std::string>(args, "defaultPath", json::as_string);
  if (!default_path) return std::move(default_path).error();
  options.default_path = std::move(*default_path);
  auto filters = optional_arg<std::vector<FileFilter>>(args, "filters", decode_filters);
  if (!filters) return std::move(filters).error();
  options.filters = filters->value_or(std::vector<FileFilter>());
  return options;
}

CommandReply opener_reply(const Result<void>& result, std::string_view operation) {
  if (result) return CommandReply::ok(nullptr);
  return CommandReply::refusal(format_message("{} failed: {}", {operation, result.error().display()}));
}

void message(GtkWindow* window, std::string_view name, const json::Value& args, Responder respond) {
  auto options = message_options(args);
  if (!options) return respond(CommandReply::refusal(invalid_arguments(name, options.error().reason)));
  show_message(window, *options, [respond] { respond(CommandReply::ok(nullptr)); });
}

void ask(GtkWindow* window, std::string_view name, const json::Value& args, Responder respond) {
  auto options = message_options(args);
  if (!options) return respond(CommandReply::refusal(invalid_arguments(name, options.error().reason)));
  ask_yes_no(window, *options, [respond](bool yes) { respond(CommandReply::ok(yes)); });
}

void choose(GtkWindow* window, std::string_view name, const json::Value& args, Responder respond, bool save) {
  auto options = file_dialog_options(args, save);
  if (!options) return respond(CommandReply::refusal(invalid_arguments(name, options.error().reason)));
  const bool multiple = options->multiple;
  choose_paths(window, *options, [respond, multiple](std::vector<std::string> paths) {
    // An empty list covers both a cancelled dialog and a choice with no local path. Otherwise the
    // request, not the number chosen, sets the shape: one file "/a" is answered as ["/a"] when
    // multiple was true and as "/a" when it was not.
    if (paths.empty()) return respond(CommandReply::ok(nullptr));
    if (multiple) return respond(CommandReply::ok(json::Value(paths)));
    respond(CommandReply::ok(paths.front()));
  });
}

void open_url(GtkWindow*, std::string_view name, const json::Value& args, Responder respond) {
  auto url = required_arg<std::string>(args, "url", json::as_string);
  if (!url) return respond(CommandReply::refusal(invalid_arguments(name, url.error().reason)));
  if (!is_openable_url(*url)) {
    return respond(
        CommandReply::refusal(operation_refused(name, "only http, https, mailto and tel URLs may be opened")));
  }
  // The name is copied into a string because the view's characters may be gone by the time the
  // result arrives.
  open_url_in_default_app(
      *url, [respond, name = std::string(name)](Result<void> result) { respond(opener_reply(result, name)); });
}

void reveal(GtkWindow*, std::string_view name, const json::Value& args, Responder respond) {
  auto path = required_arg<std::string>(args, "path", json::as_string);
  if (!path) return respond(CommandReply::refusal(invalid_arguments(name, path.error().reason)));
  // A relative path would depend on this process's working directory, so it is refused as a bad
  // argument.
  if (!std::filesystem::path(*path).is_absolute()) {
    return respond(CommandReply::refusal(invalid_arguments(name, "key path: expected an absolute path")));
  }
  reveal_in_file_manager(
      *path, [respond, name = std::string(name)](Result<void> result) { respond(opener_reply(result, name)); });
}

void app_name(GtkWindow*, std::string_view name, const json::Value& args, Responder respond) {
  auto path = required_arg<std::string>(args, "path", json::as_string);
  if (!path) return respond(CommandReply::refusal(invalid_arguments(name, path.error().reason)));
  // The extension is tested first, so other files are not read at all. An entry that cannot be
  // read or has an empty name also answers null rather than a refusal.
  const std::optional<std::string> entry_name = is_desktop_entry(*path) ? desktop_entry_name(*path) : std::nullopt;
  respond(CommandReply::ok(entry_name ? json::Value(*entry_name) : json::Value()));
}

void close(GtkWindow* window, std::string_view, const json::Value&, Responder respond) {
  // The answer goes first, while the window and its page still exist; after close_window there may
  // be no page left to receive it.
  respond(CommandReply::ok(nullptr));
  close_window(window);
}

void keep_open(GtkWindow* window, std::string_view, const json::Value&, Responder respond) {
  keep_window_open(window);
  respond(CommandReply::ok(nullptr));
}

void toggle_maximize(GtkWindow* window, std::string_view, const json::Value&, Responder respond) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
  respond(CommandReply::ok(nullptr));
}

struct Operation {
  std::string_view name;
  void (*run)(GtkWindow*, std::string_view, const json::Value&, Responder);
};

// Names must be unique, since run takes the first match. The two file dialogs share choose:
// lambdas without captures fix its save flag and still convert to the plain function pointer of
// the table.
constexpr Operation kOperations[] = {
    {"dialog:message", message},
    {"dialog:ask", ask},
    {"dialog:open",
     [](GtkWindow* w, std::string_view n, const json::Value& a, Responder r) { choose(w, n, a, r, false); }},
    {"dialog:save",
     [](GtkWindow* w, std::string_view n, const json::Value& a, Responder r) { choose(w, n, a, r, true); }},
    {"opener:open_url", open_url},
    {"opener:reveal", reveal},
    {"opener:app_name", app_name},
    {"window:toggle_maximize", toggle_maximize},
    {"window:close", close},
    {"window:keep_open", keep_open},
};

}  // namespace

bool DesktopOperations::run(std::string_view name, const json::Value& args, Responder respond) {
  for (const auto& operation : kOperations) {
    if (operation.name == name) {
      // The responder is moved away, which works inside the loop only because the function returns
      // right after. True means the name is known, even when the operation refuses its arguments;
      // false means nothing was answered.
      operation.run(window_, name, args, std::move(respond));
      return true;
    }
  }
  return false;
}

}  // namespace vespolin::host

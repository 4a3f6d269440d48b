/*
 * Carries calls from the page to the dispatcher and events from the hub to the page. on_message
 * turns a script message into a PageCall, and either refuses it at once or dispatches it with a
 * responder that keeps the reply alive until the answer comes. Both ways end in send_reply, which
 * resolves the page's promise with an envelope. Events take the other direction, as asynchronous
 * calls of a JavaScript function in the view.
 */
#include "host/webview_channel.h"

#include <string>

#include "host/bridge_script.h"
#include "host/envelope.h"
#include "host/main_thread.h"

namespace vespolin::host {
namespace {

// The signal detail in install_channel repeats this name; the two must stay equal or no message
// arrives.
constexpr const char* kHandlerName = "vespolin";

using platform::CommandReply;

// Returns the envelope of `reply` to the waiting page promise; main thread only.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const CommandReply& answer) {
  const std::string envelope = envelope_json(answer);
  JSCValue* value = jsc_value_new_string(context, envelope.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// A responder that may be called on any thread, exactly once.
platform::Responder responder_for(WebKitScriptMessageReply* reply, JSCContext* context) {
  // The reply and its context are borrowed from the signal, and the answer may come after
  // on_message has returned, so both are held here. The posted task releases them, which is why
  // one call is the rule: a second would release them twice, none would keep them for good.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return [reply, context](CommandReply answer) {
    post_to_main([reply, context, answer = std::move(answer)] {
      send_reply(reply, context, answer);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  };
}

// Reads a property as text; one that is absent or not a string gives an empty string, with no
// conversion.
std::string string_property(JSCValue* object, const char* name) {
  JSCValue* property = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(property)) {
    gchar* chars = jsc_value_to_string(property);
    text = chars;
    g_free(chars);
  }
  g_object_unref(property);
  return text;
}

// Whether a call's object has the property `name` (an absent one reads as undefined).
bool has_property(JSCValue* object, const char* name) {
  JSCValue* property = jsc_value_object_get_property(object, name);
  const bool present = !jsc_value_is_undefined(property);
  g_object_unref(property);
  return present;
}

// The payload of a call: raw bytes (sent as Base64, since the message
// serialisation turns typed arrays into plain objects), or the parsed JSON text
// of its arguments.
Result<platform::CommandPayload, std::string> read_payload(JSCValue* message) {
  // The presence of "bytes" decides the kind of payload; "args" is then not looked at.
  if (has_property(message, "bytes")) {
    gsize length = 0;
    guchar* data = g_base64_decode(string_property(message, "bytes").c_str(), &length);
    // The vector copies the decoded bytes, so GLib's buffer can be freed right after.
    platform::CommandPayload payload(std::vector<uint8_t>(data, data + length));
    g_free(data);
    return payload;
  }
  auto args = json::parse(string_property(message, "args"));
  if (!args) return std::move(args).error().message;
  return platform::CommandPayload(std::move(args).value());
}

// Lives as long as the signal connection: made in install_channel and deleted by the connection's
// destroy function.
struct Channel {
  WebKitWebView* view;
  ChannelDispatcher& dispatcher;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, Channel* channel) {
  JSCContext* context = jsc_value_get_context(message);
  if (!jsc_value_is_object(message)) {
    send_reply(reply, context, CommandReply::refusal("malformed call"));
    // TRUE ends the signal's handling here; it is also returned when the answer comes later
    // through the responder.
    return TRUE;
  }
  PageCall call;
  call.name = string_property(message, "name");
  auto payload = read_payload(message);
  if (!payload) {
    send_reply(reply, context, CommandReply::refusal(invalid_arguments(call.name, payload.error())));
    return TRUE;
  }
  call.payload = std::move(payload).value();
  // The URL is asked of the view, not taken from the message, so a call cannot name its own
  // document; null becomes an empty string.
  const gchar* document_url = webkit_web_view_get_uri(channel->view);
  call.document_url = document_url != nullptr ? document_url : "";
  channel->dispatcher.dispatch(std::move(call), responder_for(reply, context));
  return TRUE;
}

}  // namespace

void install_channel(WebKitWebView* view, ChannelDispatcher& dispatcher) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string source(kBridgeScript);
  // Document start puts the bridge in place before the page's own scripts run; the top-frame
  // setting leaves embedded frames without it.
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName, nullptr);
  g_signal_connect_data(
      manager, "script-message-with-reply-received::vespolin", G_CALLBACK(on_message), new Channel{view, dispatcher},
      [](gpointer data, GClosure*) { delete static_cast<Channel*>(data); }, G_CONNECT_DEFAULT);
}

void connect_events(WebKitWebView* view, EventHub& events) {
  // The view is captured without a reference, so it must be alive whenever an event is delivered.
  events.attach([view](const std::string& event, const std::string& payload_json) {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    // Event and payload travel as arguments, not pasted into the script text, so no quoting is
    // needed.
    g_variant_dict_insert(&arguments, "event", "s", event.c_str());
    g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
    const std::string body(kDeliverEventCall);
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_dict_end(&arguments), nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  });
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent load_event, EventHub* hub) {
                     // On commit the new document replaces the old one, whose listeners are gone
                     // with it. Earlier load stages would be too soon, since the load may still
                     // fail and leave the old page running.
                     if (load_event == WEBKIT_LOAD_COMMITTED) hub->forget_listeners();
                   }),
                   &events);
}

}  // namespace vespolin::host

#include "host/desktop_app.h"

#include "host/close_gate.h"
#include "host/context_menu.h"
#include "host/drag_drop.h"
#include "host/gpu.h"
#include "host/main_window.h"
#include "host/opener.h"
#include "host/page_schemes.h"
#include "host/url_policy.h"
#include "host/webview_channel.h"
#include "host/window_state.h"
#include "platform/log.h"

namespace vespolin::host {
namespace {

constexpr std::string_view kLogTarget = "host::desktop_app";
constexpr const char* kStartUrl = "vespolin://localhost/";

// The window shows the page scheme and nothing else. A link that asks for a new
// window is never one: when it is a web, mail or telephone link, the desktop
// opens it in its default application instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_page_url(url)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      is_openable_url(url)) {
    open_url_in_default_app(url, [url](Result<void> opened) {
      if (!opened) platform::log_warn(kLogTarget, "URL を開けません (" + url + "): " + opened.error().display());
    });
  } else {
    platform::log_info(kLogTarget, "ページ外への移動を拒否しました: " + url);
  }
  return TRUE;
}

}  // namespace

DesktopApp::DesktopApp(const AppContext& context, platform::CommandHandler& commands, DesktopServices& services,
                       DesktopOptions options)
    : context_(context),
      commands_(commands),
      services_(services),
      options_(std::move(options)),
      assets_(context.page_files, context.content_security_policy) {}

DesktopApp::~DesktopApp() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

WebKitWebContext* DesktopApp::create_web_context() {
  // A data folder of our own keeps local storage between runs.
  const std::string data_folder = (options_.data_folder / "webview").string();
  WebKitWebsiteDataManager* data_manager =
      webkit_website_data_manager_new("base-data-directory", data_folder.c_str(), nullptr);
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  register_page_schemes(web_context, assets_, services_.file_scope);
  if (options_.automation) enable_automation(web_context);
  return web_context;
}

// WebDriver (WebKitWebDriver) starts the program with --automation and then asks
// the context for a view to drive: it gets the one window's view.
void DesktopApp::enable_automation(WebKitWebContext* web_context) {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect(web_context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, DesktopApp* self) {
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, "vespolin");
                     webkit_application_info_set_version(info, 0, 1, 0);
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, DesktopApp* app) { return app->view_; }),
                                      self);
                   }),
                   this);
}

Result<void, std::string> DesktopApp::build() {
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
  g_set_prgname("vespolin");
  g_set_application_name(context_.product_name.c_str());

  WebKitWebContext* web_context = create_web_context();
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "is-controlled-by-automation",
                                       options_.automation, nullptr));
  g_object_unref(web_context);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Without a GPU, WebKit's GL compositing runs on a software rasterizer, which costs the web
  // process some 150 MB and more time per frame than WebKit drawing the page on the CPU itself.
  if (!has_gpu_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }

  window_ = create_main_window(context_.window, context_.icon_files, GTK_WIDGET(view_),
                               options_.config_folder / kWindowStateFileName);
  hold_close_for_page(window_, services_.events);
  operations_ = std::make_unique<DesktopOperations>(window_);
  dispatcher_ =
      std::make_unique<ChannelDispatcher>(commands_, *operations_, services_.events, context_.granted_operations);
  install_channel(view_, *dispatcher_);
  connect_events(view_, services_.events);
  attach_file_drops(view_, [this](const json::Value& payload) {
    services_.events.send_if_listened(std::string(kDragDropEvent), payload);
  });
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  limit_menu_to_editable_text(view_);
  // A driver closing its session closes the window.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, DesktopApp* self) {
                     self->window_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  webkit_web_view_load_uri(view_, kStartUrl);
  return {};
}

void DesktopApp::run() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_main();
}

}  // namespace vespolin::host
